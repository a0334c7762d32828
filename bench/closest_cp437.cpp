// What the closest CP437 forms cost: the bytes of their tables, and the
// time the key decoder takes per typed character for text in several
// scripts, against plain ASCII in the same run.
//   bench_closest [repeats]
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/key_decoder.h"

namespace {
#include "closest_cp437_table.inc"

struct Text {
  const char* name;
  std::string_view utf8;
};

constexpr Text kTexts[] = {
    {"ASCII", "Wroclaw Lodz Zhora Spyros "},
    {"Latin with diacritics", "Wroc\u0142aw \u0141\u00F3d\u017A Nguy\u1EC5n \u0150z "},
    {"Cyrillic", "\u0416\u043E\u0440\u0430 \u0429\u0443\u043A\u0438\u043D "},
    {"Greek", "\u03A3\u03C0\u03CD\u03C1\u03BF\u03C2 \u039B\u03BF\u03C5\u03BA\u03AC\u03C2 "},
    {"combining marks", "Jose\u0301 e\u0302\u0303 u\u031B\u0301 "},
    {"CJK and emoji", "\u4E2D\u6587 \U0001F600\U0001F44D\U0001F3FD "},
};

// Nanoseconds per typed character, the text fed `repeats` times a read at
// a time and every key taken.
double ns_per_character(std::string_view text, int repeats) {
  std::size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  console::KeyDecoder decoder;
  std::size_t keys = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    decoder.feed(text, i);
    while (decoder.next()) ++keys;
  }
  const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
  if (keys == 0) std::abort();
  return spent.count() / static_cast<double>(characters * static_cast<std::size_t>(repeats));
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::atoi(argv[1]) : 200000;
  std::printf("closest CP437 tables: %zu forms (%zu bytes), %zu joined pairs (%zu bytes), "
              "%zu + %zu ranges (%zu bytes); %zu bytes in all\n",
              kForms.size(), sizeof kForms, kPairs.size(), sizeof kPairs, kMarks.size(), kFormats.size(),
              sizeof kMarks + sizeof kFormats, sizeof kForms + sizeof kPairs + sizeof kMarks + sizeof kFormats + sizeof kAfter);
  std::printf("%-24s %12s\n", "typed text", "ns / char");
  for (const Text& t : kTexts) std::printf("%-24s %12.1f\n", t.name, ns_per_character(t.utf8, repeats));
  return 0;
}
