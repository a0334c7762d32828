// The Windows console's key events to the bytes a terminal would have sent
// for them, which the key decoder reads: characters as UTF-8, the cursor,
// editing and function keys as their VT sequences, Alt as an ESC before
// the key. Pure: it knows the records' fields and the virtual-key codes,
// not the console that reports them, so its tests run on any system.
#pragma once

#include <cstdint>
#include <string>

namespace console::win {

// The modifier and lock bits of a key event (its control-key state).
namespace control {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t enhanced = 0x0100;  // a key of the grey cluster, not the keypad
}  // namespace control

// The virtual-key codes the decoder acts on.
namespace vk {
inline constexpr std::uint16_t clear = 0x0C;  // keypad 5 without Num Lock
inline constexpr std::uint16_t menu = 0x12;   // Alt
inline constexpr std::uint16_t prior = 0x21;  // Page Up
inline constexpr std::uint16_t next = 0x22;   // Page Down
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t numpad0 = 0x60;
inline constexpr std::uint16_t numpad9 = 0x69;
inline constexpr std::uint16_t f1 = 0x70;
inline constexpr std::uint16_t f12 = 0x7B;
}  // namespace vk

// One key event: pressed or released, how many times the key repeated,
// which key, the UTF-16 unit it typed (0: none), the modifiers.
struct KeyRecord {
  bool down = true;
  std::uint16_t repeat = 1;
  std::uint16_t virtual_key = 0;
  char16_t unit = 0;
  std::uint32_t control = 0;
};

class KeyRecordDecoder {
 public:
  // Appends the bytes of `record` to `out` (none for a release, a modifier
  // alone, or the first half of a surrogate pair).
  void feed(const KeyRecord& record, std::string& out);

 private:
  char16_t high_ = 0;  // the first half of a surrogate pair, until its second
};

}  // namespace console::win
