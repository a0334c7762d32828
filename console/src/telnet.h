// Telnet for a door on a connection that a BBS has already set up: a pure
// codec, bytes in and data, replies and the window size out.
//
// The door is a guest on the BBS's connection. The BBS negotiated echo,
// suppress-go-ahead and whatever else before the door started, and goes on
// using the connection after it; so the door asks for one thing only, the
// window size (DO NAWS), and answers only what the protocol cannot do
// without: DO TIMING-MARK gets WILL TIMING-MARK. Every other negotiation
// (the client's late replies to the BBS among them) is taken out of the
// input and left unanswered, so that no option the BBS set is turned off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kTimingMark = 6;
inline constexpr std::uint8_t kNaws = 31;

// The longest subnegotiation kept; a longer one is read to its end and
// dropped whole.
inline constexpr std::size_t kMaxSubnegotiation = 64;

struct WindowSize {
  int columns = 0;
  int rows = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

enum class NawsAnswer { None, Will, Wont };

// What one feed brought.
struct Decoded {
  std::string data;                 // the typed bytes, telnet taken out
  std::string replies;              // to be sent back as they are
  std::optional<WindowSize> size;   // the last window size reported
  NawsAnswer naws = NawsAnswer::None;  // the client's last word on NAWS
};

class Decoder {
 public:
  // Decodes the next bytes of the connection. Sequences may be cut anywhere
  // between feeds. CR NUL and CR LF are one CR (Enter); a CR is passed on at
  // once, and the NUL or LF that follows it is dropped when it comes.
  Decoded feed(std::string_view bytes);

 private:
  enum class State { Data, Iac, Option, Sub, SubIac };
  void command(std::uint8_t byte, Decoded& out);
  void option(std::uint8_t byte, Decoded& out);
  void end_subnegotiation(Decoded& out);

  State state_ = State::Data;
  bool after_cr_ = false;
  std::uint8_t verb_ = 0;
  std::string sub_;
  bool sub_overflow_ = false;
};

// Data bytes as telnet sends them: each 0xFF doubled.
std::string escape(std::string_view data);
// The door's one request: IAC DO NAWS.
std::string request_window_size();

}  // namespace console::telnet
