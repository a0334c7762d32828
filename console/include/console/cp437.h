// CP437: the glyph of every byte as Unicode, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace console::cp437 {

// The Unicode code point shown for a CP437 byte. 0x00, 0x20 and 0xFF are
// blanks (U+0020); the control range shows its glyphs (0x01 is U+263A ...
// 0x1F is U+25BC, 0x7F is U+2302).
char32_t to_unicode(std::uint8_t byte);
// The UTF-8 of that code point.
const std::string& to_utf8(std::uint8_t byte);
// The CP437 byte of a typed character `cp`, if CP437 has one. ASCII maps to
// itself (control codes included: a typed Tab is 9, Escape 27); the glyphs
// that CP437 shows for its control bytes (U+263A ... U+25BC, U+2302) have none.
std::optional<std::uint8_t> from_unicode(char32_t cp);

}  // namespace console::cp437
