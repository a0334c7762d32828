// The closest CP437 form of a typed character: a look-up in the generated
// tables of closest_cp437_table.inc, each sorted by code point.
#include "closest_cp437.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"

namespace console::closest_cp437 {
namespace {

#include "closest_cp437_table.inc"

// Needs the ranges sorted and not overlapping: the range before the first one that starts past cp
// is then the only candidate. With 10-20 and 30-40, cp 25 finds 30-40, steps back to 10-20 and
// fails, as 25 is past 20.
template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, char32_t cp) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                   [](char32_t c, const Range& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

}  // namespace

Role role(char32_t cp) {
  if (cp >= 0x80 && cp < 0xA0) return Role::Control;
  // Tested ahead of kFormats, so the joiner keeps its own role even if that table lists it.
  if (cp == 0x200D) return Role::Joiner;
  if (in_ranges(kMarks, cp)) return Role::Mark;
  if (in_ranges(kFormats, cp)) return Role::Invisible;
  return Role::Letter;
}

std::string form(char32_t cp, char32_t before) {
  // Tried before the single-character steps, so a form that depends on the character before wins
  // over them.
  const auto after = std::lower_bound(kAfter.begin(), kAfter.end(), After{before, cp, ""},
                                      [](const After& a, const After& b) {
                                        return a.before != b.before ? a.before < b.before : a.cp < b.cp;
                                      });
  if (after != kAfter.end() && after->before == before && after->cp == cp) return after->letters;
  if (cp >= 0x20 && cp < 0x7F) return std::string(1, static_cast<char>(cp));
  // The table first: the generator may give a character CP437 has a form.
  const auto it = std::lower_bound(kForms.begin(), kForms.end(), cp,
                                   [](const Form& f, char32_t c) { return f.cp < c; });
  if (it != kForms.end() && it->cp == cp) return it->bytes;
  // Code points below 0xA0 skip this look-up, so a control such as 0x1B without an entry in kForms
  // ends as the placeholder.
  if (cp >= 0xA0) {
    if (const auto code = cp437::from_unicode(cp)) return std::string(1, static_cast<char>(*code));
  }
  return std::string(1, static_cast<char>(kPlaceholder));
}

char32_t join(char32_t base, char32_t mark) {
  // The 0 is filler: the comparison reads just base and mark.
  const auto it = std::lower_bound(kPairs.begin(), kPairs.end(), Pair{base, mark, 0}, [](const Pair& a, const Pair& b) {
    return a.base != b.base ? a.base < b.base : a.mark < b.mark;
  });
  if (it != kPairs.end() && it->base == base && it->mark == mark) return it->joined;
  return base;
}

bool is_regional_indicator(char32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

}  // namespace console::closest_cp437
