// The answer to the status display's question (DECRQSS for DECSSDT), taken
// out of what the far side sends: a pure decoder, bytes in, the bytes that
// are no part of the answer and the answer out.
//
// The answer is ESC P 1 $ r <type> $ ~ ESC \ (type 0 none, 1 an indicator
// line, 2 a host-writable line), or ESC P 0 $ r ESC \ where the question
// is not known; it is never a key. While an answer is awaited, one that is
// cut between two feeds is held for its rest when the caller says so (the
// start's wait, when no key is waited for); otherwise only a whole answer
// within one feed is taken out, so that no key is ever held back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console::status_reply {

// A held answer longer than this is no answer: passed on as typed.
inline constexpr std::size_t kMaxReply = 32;

// What one feed brought.
struct Decoded {
  std::string data;         // the bytes that are no part of the answer, in order
  bool answered = false;    // the answer came (then nothing more is awaited)
  std::optional<int> type;  // the status display it names: 0, 1 or 2
};

class Decoder {
 public:
  // From now on an answer is awaited.
  void await() { awaited_ = true; }
  // No answer is awaited any more (it came, or too late to count).
  void stop_awaiting() { awaited_ = false; }
  bool awaiting() const { return awaited_; }
  // Decodes the next bytes; `hold_cut`: an answer cut at the end of them is
  // held for the next feed.
  Decoded feed(std::string_view bytes, bool hold_cut);
  // What is held, given back as typed (no answer's beginning after all).
  std::string release();

 private:
  bool awaited_ = false;
  std::string held_;  // the part of an answer come so far
};

}  // namespace console::status_reply
