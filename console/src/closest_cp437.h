// The closest CP437 form of a typed Unicode character, for the key decoder.
//
// A character CP437 has is itself; any other becomes the CP437 text that
// keeps it best (the rules, and the tables they name, are those of
// tools/make_closest_cp437.py, which generates closest_cp437_table.inc):
// "ł" is "l", "ő" "ö", "Ж" "Zh", "θ" "th" (the Greek letters CP437 has stay
// themselves: "σ" is σ), "ﬁ" "fi", a full-width "Ａ" "A";
// what has no form is the placeholder ■. Pure.
#pragma once

#include <cstdint>
#include <string>

namespace console::closest_cp437 {

// What CP437 stores for a typed character that has no form.
constexpr std::uint8_t kPlaceholder = 0xFE;  // ■

enum class Role : std::uint8_t {
  Letter,     // a character of its own (letter, digit, sign, emoji)
  Mark,       // joins the character before it: a combining mark, a variation selector, a skin tone
  Joiner,     // the zero-width joiner: joins the next character to the one before
  Invisible,  // a format character that shows nothing (zero-width space, direction mark)
  Control,    // a C1 control
};

Role role(char32_t cp);

// The CP437 bytes stored for the character `cp` typed right after the
// character `before` (0 for none): never empty, never a control byte. Only
// Cyrillic е and ё (Ye at a word's start) and Greek υ (ου is ou) look at
// the character before them.
std::string form(char32_t cp, char32_t before = 0);

// `base` with the combining `mark` joined to it (e and U+0301 are é), or
// `base` unchanged when Unicode has no such letter.
char32_t join(char32_t base, char32_t mark);

bool is_regional_indicator(char32_t cp);  // the halves of a flag

}  // namespace console::closest_cp437
