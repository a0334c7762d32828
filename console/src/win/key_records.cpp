// The key events' bytes. What the decoder chooses:
// - A named key (arrows, Home, End, Insert, Delete, Page Up/Down, the
//   keypad's 5, F1-F12) is its xterm sequence, whatever it typed: the
//   console gives these keys no character, and the virtual key tells them
//   apart where a console does not send VT input. Shift and Ctrl do not
//   change the sequence (the key decoder would read them as the plain key).
// - A character is its UTF-8; a surrogate pair is joined into one
//   character, and a half without its other half is dropped.
// - Alt (left, or right without Ctrl) before a key is ESC before its bytes.
//   Right Alt with Ctrl is AltGr, which types a character of its own.
// - Alt held while keypad digits are typed composes a character, which
//   the console reports on the release of Alt: the digits make no bytes,
//   the release makes the character.
// - A key held down comes as one event with a repeat count: its bytes
//   that many times.
// - Releases make no bytes, but for the Alt composition.
#include "key_records.h"

#include <array>
#include <string_view>

namespace console::win {
namespace {

struct NamedKey {
  std::uint16_t virtual_key;
  std::string_view bytes;
};

constexpr std::array<NamedKey, 23> kNamedKeys = {{
    {vk::up, "\x1b[A"},     {vk::down, "\x1b[B"},   {vk::right, "\x1b[C"},  {vk::left, "\x1b[D"},
    {vk::home, "\x1b[H"},   {vk::end, "\x1b[F"},    {vk::clear, "\x1b[E"},  {vk::insert, "\x1b[2~"},
    {vk::del, "\x1b[3~"},   {vk::prior, "\x1b[5~"}, {vk::next, "\x1b[6~"},  {vk::f1, "\x1bOP"},
    {vk::f1 + 1, "\x1bOQ"}, {vk::f1 + 2, "\x1bOR"}, {vk::f1 + 3, "\x1bOS"}, {vk::f1 + 4, "\x1b[15~"},
    {vk::f1 + 5, "\x1b[17~"}, {vk::f1 + 6, "\x1b[18~"}, {vk::f1 + 7, "\x1b[19~"}, {vk::f1 + 8, "\x1b[20~"},
    {vk::f1 + 9, "\x1b[21~"}, {vk::f1 + 10, "\x1b[23~"}, {vk::f12, "\x1b[24~"},
}};

// The keypad's keys that Alt composes with: its digits, and with Num Lock
// off the same keys as cursor keys (which, unlike the grey cluster's, are
// not enhanced).
constexpr std::array<std::uint16_t, 10> kKeypadCursorKeys = {
    vk::insert, vk::end, vk::down, vk::next, vk::left, vk::clear, vk::right, vk::home, vk::up, vk::prior,
};

bool composing_key(const KeyRecord& r) {
  if (r.virtual_key >= vk::numpad0 && r.virtual_key <= vk::numpad9) return true;
  if (r.control & control::enhanced) return false;
  for (std::uint16_t k : kKeypadCursorKeys) {
    if (k == r.virtual_key) return true;
  }
  return false;
}

bool alt_held(std::uint32_t state) {
  const bool ctrl = state & (control::left_ctrl | control::right_ctrl);
  return (state & control::left_alt) || ((state & control::right_alt) && !ctrl);
}

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void append_utf8(char32_t cp, std::string& out) {
  auto put = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

void append_times(std::string_view bytes, std::uint16_t repeat, std::string& out) {
  for (int i = 0; i < (repeat == 0 ? 1 : repeat); ++i) out += bytes;
}

}  // namespace

void KeyRecordDecoder::feed(const KeyRecord& r, std::string& out) {
  const char32_t unit = r.unit;
  // Only a press types, but for the character an Alt composition made.
  const bool composed = !r.down && r.virtual_key == vk::menu && unit != 0;
  if (!r.down && !composed) return;
  const bool alt = !composed && alt_held(r.control);
  if (alt && composing_key(r)) return;  // a digit of an Alt composition
  std::string bytes = alt ? "\x1b" : "";
  if (!composed) {
    for (const NamedKey& k : kNamedKeys) {
      if (k.virtual_key != r.virtual_key) continue;
      high_ = 0;
      bytes += k.bytes;
      append_times(bytes, r.repeat, out);
      return;
    }
  }
  if (unit == 0) return;  // a modifier alone, or a key that types nothing
  if (is_high_surrogate(unit)) {
    high_ = static_cast<char16_t>(unit);
    return;
  }
  char32_t cp = unit;
  if (is_low_surrogate(unit)) {
    if (high_ == 0) return;
    cp = 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00);
  }
  high_ = 0;
  append_utf8(cp, bytes);
  append_times(bytes, r.repeat, out);
}

}  // namespace console::win
