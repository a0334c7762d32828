// Typed UTF-8 in, stored CP437 bytes out: what the key decoder makes of
// letters CP437 lacks, script by script, as tables of (typed, stored) cases.
// Each case is decoded fed whole and fed byte by byte.
#include "closest_cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/key_decoder.h"

namespace {

using console::KeyDecoder;
using console::KeyName;
namespace closest = console::closest_cp437;

// Printable ASCII as itself, every other byte as \xNN.
std::string shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// The character keys' codes as bytes; a key without a character as "<key>".
std::string take_all(KeyDecoder& decoder) {
  std::string out;
  while (auto key = decoder.next()) {
    if (key->name == KeyName::Character) {
      out += static_cast<char>(key->code);
    } else {
      out += "<key>";
    }
  }
  return out;
}

std::string stored_whole(std::string_view typed) {
  KeyDecoder decoder;
  decoder.feed(typed, 0);
  return take_all(decoder);
}

std::string stored_bytewise(std::string_view typed) {
  KeyDecoder decoder;
  for (char c : typed) decoder.feed(std::string_view(&c, 1), 0);
  return take_all(decoder);
}

struct Typed {
  const char* typed;
  std::string stored;
};

void check(const std::vector<Typed>& table) {
  for (const Typed& t : table) {
    EXPECT_EQ(shown(stored_whole(t.typed)), shown(t.stored)) << t.typed << " (fed whole)";
    EXPECT_EQ(shown(stored_bytewise(t.typed)), shown(t.stored)) << t.typed << " (fed byte by byte)";
  }
}

TEST(ClosestCp437Test, CharactersCp437HasAreKept) {
  check({
      {"é", "\x82"}, {"ß", "\xE1"}, {"Ñandú", "\xA5" "and\xA3"}, {"Æsir", "\x92sir"},
      {"½°±", "\xAB\xF8\xF1"}, {"µ", "\xE6"}, {"£¥", "\x9C\x9D"}, {"∞", "\xEC"},
  });
}

TEST(ClosestCp437Test, LatinLettersKeepTheirBaseAndAnAccentCp437Has) {
  check({
      {"Wrocław", "Wroclaw"},
      {"Łukasz", "Lukasz"},
      {"Świętosław", "Swietoslaw"},
      {"Gödöllő", "G\x94" "d\x94ll\x94"},  // the double acute as a diaeresis
      {"Űrhajós", "\x9Arhaj\xA2s"},
      {"Dvořák", "Dvor\xA0k"},
      {"Erdoğan", "Erdogan"},
      {"Işık İzmir", "Isik Izmir"},
      {"Timișoara Țara", "Timisoara Tara"},
      {"Māris", "Maris"},
      {"Søren Ødegård", "Soren Odeg\x86rd"},
      {"Ærø", "\x92ro"},
      {"Nguyễn", "Nguy\x88n"},  // the circumflex kept, the tone left out
      {"Đức Thơ", "D\xA3" "c Tho"},
      {"Œuvre", "OEuvre"},
      {"Þórður", "Th\xA2rdur"},
  });
}

TEST(ClosestCp437Test, CyrillicIsRomanisedWithoutDiacritics) {
  check({
      {"Жора", "Zhora"},
      {"Щукин", "Shchukin"},
      {"Юлия", "Yuliya"},
      {"Хрущёв", "Khrushchev"},
      {"Елена Алексеева", "Yelena Alekseyeva"},  // е is ye at a word's start and after a vowel
      {"Сергей Ёлкин", "Sergey Yelkin"},
      {"подъезд", "pod\"yezd"},
      {"Игорь", "Igor'"},
      {"Цой", "Tsoy"},
      {"Ђорђе Љубљана", "Djordje Ljubljana"},
      {"Їжак Євген Ґава", "Yizhak Yevgen Gava"},
      {"Ўладзімір", "Wladzimir"},
      {"Қазақ", "Kazak"},  // letters with a descender: their base's form
  });
}

// The Greek letters CP437 has (α Γ π Σ σ τ Φ Θ Ω δ φ ε) stay those bytes, as
// every character CP437 has does; the others are romanised around them.
TEST(ClosestCp437Test, GreekIsRomanisedWhereCp437LacksTheLetter) {
  check({
      {"Σπύρος", "\xE4\xE3yros"},
      {"Χρήστος", "Chri\xE5\xE7os"},
      {"Αθήνα", "Athin\xE0"},
      {"Ψυχή", "Psychi"},
      {"Λουκάς ΛΟΥΚΑΣ", "Louk\xE0s LOUKA\xE4"},
      {"Ευάγγελος", "Ev\xE0gg\xEElos"},
      {"Αύγουστος", "Avgou\xE5\xE7os"},
      {"οϋ", "oy"},   // the diaeresis parts the pair
      {"όυ", "oy"},   // so does an accent on the first vowel
      {"ΑΣυ", "A\xE4y"}, // only the letter just before counts
  });
}

TEST(ClosestCp437Test, CompatibilityFormsAndPunctuation) {
  check({
      {"ﬁx ﬂow", "fix flow"},
      {"Ａｂ１", "Ab1"},
      {"x³ ①", "x3 1"},
      {"№ 5™", "No 5TM"},
      {"wait…", "wait..."},
      {"“quoted” ‘so’", "\"quoted\" 'so'"},
      {"1–2 — x−y", "1-2 - x-y"},
      {"10 €", "10 EUR"},
      {"2×3 ¾", "2x3 3/4"},
  });
}

TEST(ClosestCp437Test, CombiningMarksJoinTheLetterBefore) {
  check({
      {"e\u0301", "\x82"},
      {"Jose\u0301 Mun\u0303oz", "Jos\x82 Mu\xA4oz"},
      {"s\u0301", "s"},              // ś: the base letter
      {"o\u030B", "\x94"},           // ő: ö
      {"u\u031B\u0301", "\xA3"},     // ứ: ú
      {"e\u0302\u0303", "\x88"},     // ễ: ê
      {"и\u0306", "y"},              // й
      {"Ж\u0301ора", "Zhora"},       // a stress mark changes nothing stored
      {"a\u0301\u0301", "\xA0"},     // a second mark that joins nothing
      {"\u0301a", "\xFE" "a"},       // nothing before it: a placeholder
      {"a\r\u0301", "a\r\xFE"},      // Enter ends the letter
  });
}

TEST(ClosestCp437Test, WhatHasNoFormIsOnePlaceholderAndInvisiblesAreNothing) {
  check({
      {"中文", "\xFE\xFE"},
      {"한", "\xFE"},
      {"a😀b", "a\xFE" "b"},
      {"👍🏽", "\xFE"},                // with a skin tone
      {"❤️", "\xFE"},                  // with a variation selector
      {"👨‍👩‍👧", "\xFE"},                 // joined by zero-width joiners
      {"🇩🇪🇫🇷", "\xFE\xFE"},           // two flags
      {"☺♪", "\xFE\xFE"},             // CP437's control glyphs are not typed as controls
      {"a\u200Bb\u200Ec\u00AD", "abc"},  // zero-width space, direction mark, soft hyphen
      {"a\u200Db", "ab"},             // a joiner between letters joins nothing
  });
}

TEST(ClosestCp437Test, AMarkAfterTheLetterWasTakenRubsItOut) {
  KeyDecoder decoder;
  decoder.feed("e", 0);
  EXPECT_EQ(take_all(decoder), "e");
  decoder.feed("\xcc\x81", 1);  // U+0301, in a later read
  EXPECT_EQ(shown(take_all(decoder)), shown("\x08\x82"));

  decoder.feed("xі", 2);  // Ukrainian і, i
  EXPECT_EQ(take_all(decoder), "xi");
  decoder.feed("\xcc\x88", 3);  // with a diaeresis: ї, yi
  EXPECT_EQ(shown(take_all(decoder)), shown("\x08yi"));

  decoder.feed("a", 4);
  decoder.feed("\x7f", 5);  // Backspace typed: no mark joins across it
  decoder.feed("\xcc\x81", 6);
  EXPECT_EQ(shown(take_all(decoder)), shown("a\x08\xFE"));
}

TEST(ClosestCp437Test, EveryFormIsOneToFourPrintableBytes) {
  for (char32_t cp = 0xA0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string form = closest::form(cp);
    ASSERT_FALSE(form.empty()) << std::hex << static_cast<unsigned>(cp);
    ASSERT_LE(form.size(), 4u) << std::hex << static_cast<unsigned>(cp);
    for (char c : form) {
      const auto b = static_cast<unsigned char>(c);
      ASSERT_TRUE((b >= 0x20 && b < 0x7F) || b >= 0x80) << std::hex << static_cast<unsigned>(cp);
    }
  }
}

TEST(ClosestCp437Test, EveryCp437CharacterIsItsOwnByte) {
  for (int b = 0x80; b < 0xFF; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(shown(closest::form(console::cp437::to_unicode(byte))), shown(std::string(1, static_cast<char>(byte))));
  }
}

}  // namespace
