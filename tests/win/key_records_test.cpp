// The Windows console's key events, made up here as a console would report
// them, read through the key decoder: the keys the programs would get.
#include "win/key_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"

namespace {

using console::Key;
using console::KeyName;
using console::win::KeyRecord;
using console::win::KeyRecordDecoder;
namespace control = console::win::control;

// Records as pressed keys: a virtual key, what it typed, its modifiers.
KeyRecord press(std::uint16_t virtual_key, char16_t unit = 0, std::uint32_t state = 0, std::uint16_t repeat = 1) {
  // The fields go in by position: pressed or released, repeat count, virtual key, UTF-16 unit,
  // modifier state. Only the leading flag tells a press from a release, and swapping two of the
  // numbers would still compile.
  return KeyRecord{true, repeat, virtual_key, unit, state};
}
KeyRecord release(std::uint16_t virtual_key, char16_t unit = 0, std::uint32_t state = 0) {
  // The repeat count is fixed at 1. The unit still matters on a release: a character composed with
  // Alt arrives on the release of Alt itself.
  return KeyRecord{false, 1, virtual_key, unit, state};
}

constexpr std::uint16_t kVkA = 0x41;
constexpr std::uint16_t kVkReturn = 0x0D;
constexpr std::uint16_t kVkBack = 0x08;
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkMenu = 0x12;
constexpr std::uint16_t kVkPacket = 0xE7;  // what a console reports pasted text as
// The keypad digits run upwards from 0x60, so digit 1 is 0x61 and digit 7 is 0x67.
constexpr std::uint16_t kVkNumpad1 = 0x61;
constexpr std::uint16_t kVkNumpad7 = 0x67;

// One decoder reads the whole list, because a first surrogate half or an Alt composition has to be
// remembered from one record to the next. A new one for each call keeps a half left over in one
// case out of the next.
std::string bytes_of(const std::vector<KeyRecord>& records) {
  KeyRecordDecoder decoder;
  std::string out;
  for (const KeyRecord& r : records) decoder.feed(r, out);
  return out;
}

// Runs both stages, records to bytes and bytes to keys, so a case fails if the two disagree about
// a sequence.
std::vector<Key> keys_of(const std::vector<KeyRecord>& records) {
  console::KeyDecoder keys;
  keys.feed(bytes_of(records), 0);
  // The bytes went in at time 0; moving the clock on to the timeout settles an escape still
  // waiting for more bytes before the keys are collected.
  keys.expire(console::KeyDecoder::kEscapeTimeout);
  std::vector<Key> out;
  while (auto k = keys.next()) out.push_back(*k);
  return out;
}

Key named(KeyName name) { return Key{0, name}; }
// The code is a single byte of code page 437, not Unicode: é is expected as 0x82 and U+2592 as
// 0xB1.
Key character(std::uint8_t code) { return Key{code, KeyName::Character}; }

// The records carry no character, so the name has to come from the virtual key and the state
// alone. The last three rows hold Ctrl or Shift and still expect the plain key.
TEST(KeyRecords, EveryNamedKeyIsTheKeyItNames) {
  struct Case {
    std::uint16_t virtual_key;
    // The enhanced bit marks the separate cursor keys; the same virtual key without it is the
    // keypad's, as the two rows for 0x24 show.
    std::uint32_t state;
    KeyName name;
  };
  const Case cases[] = {
      {0x26, control::enhanced, KeyName::Up},      {0x28, control::enhanced, KeyName::Down},
      {0x27, control::enhanced, KeyName::Right},   {0x25, control::enhanced, KeyName::Left},
      {0x24, control::enhanced, KeyName::Home},    {0x23, control::enhanced, KeyName::End},
      {0x2D, control::enhanced, KeyName::Insert},  {0x2E, control::enhanced, KeyName::Delete},
      {0x21, control::enhanced, KeyName::PageUp},  {0x22, control::enhanced, KeyName::PageDown},
      {0x0C, 0, KeyName::Begin},                   {0x24, 0, KeyName::Home},  // the keypad's, Num Lock off
      {0x70, 0, KeyName::F1},  {0x71, 0, KeyName::F2},  {0x72, 0, KeyName::F3},   {0x73, 0, KeyName::F4},
      {0x74, 0, KeyName::F5},  {0x75, 0, KeyName::F6},  {0x76, 0, KeyName::F7},   {0x77, 0, KeyName::F8},
      {0x78, 0, KeyName::F9},  {0x79, 0, KeyName::F10}, {0x7A, 0, KeyName::F11},  {0x7B, 0, KeyName::F12},
      {0x26, control::enhanced | control::left_ctrl, KeyName::Up},
      {0x2E, control::enhanced | control::shift, KeyName::Delete},
      {0x70, control::shift, KeyName::F1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "virtual key 0x" << std::hex << c.virtual_key << " state 0x" << c.state);
    // The whole list is compared, so a stray extra key fails as surely as a wrong one.
    EXPECT_EQ(keys_of({press(c.virtual_key, 0, c.state)}), std::vector<Key>{named(c.name)});
  }
}

TEST(KeyRecords, WhatATypedKeyBecomes) {
  struct Case {
    const char* name;
    std::vector<KeyRecord> records;
    // An empty list means the records must give the program no key at all.
    std::vector<Key> keys;
  };
  // Alt with a key gives one Alt key and the letter or cursor key is lost, but right Alt with left
  // Ctrl is AltGr and types. While Alt is held, keypad digits, or unenhanced cursor codes, give
  // nothing by themselves; the key expected is the character carried by the release of Alt. Digits
  // 1, 7, 7 make 177, which is 0xB1.
  const Case cases[] = {
      {"a letter, pressed and released", {press(kVkA, u'a'), release(kVkA, u'a')}, {character('a')}},
      {"Enter", {press(kVkReturn, u'\r')}, {character('\r')}},
      {"Backspace", {press(kVkBack, 0x08)}, {character(8)}},
      {"a modifier alone", {press(kVkShift, 0, control::shift)}, {}},
      {"a character beyond ASCII", {press(kVkPacket, u'é')}, {character(0x82)}},
      {"held down: its repeat count", {press(kVkA, u'x', 0, 3)}, {character('x'), character('x'), character('x')}},
      {"a repeat count of 0 as 1", {press(kVkA, u'x', 0, 0)}, {character('x')}},
      {"a named key held down", {press(0x25, 0, control::enhanced, 2)}, {named(KeyName::Left), named(KeyName::Left)}},
      {"Alt and a letter", {press(kVkA, u'x', control::left_alt)}, {named(KeyName::Alt)}},
      {"right Alt without Ctrl", {press(kVkA, u'x', control::right_alt)}, {named(KeyName::Alt)}},
      {"Alt and a cursor key", {press(0x26, 0, control::enhanced | control::left_alt)}, {named(KeyName::Alt)}},
      {"AltGr types its own character", {press(0x51, u'@', control::right_alt | control::left_ctrl)}, {character('@')}},
      {"Alt and keypad digits compose a character on Alt's release",
       {press(kVkMenu, 0, control::left_alt), press(kVkNumpad1, 0, control::left_alt),
        release(kVkNumpad1, 0, control::left_alt), press(kVkNumpad7, 0, control::left_alt),
        release(kVkNumpad7, 0, control::left_alt), press(kVkNumpad7, 0, control::left_alt),
        release(kVkMenu, u'\u2592')},
       {character(0xB1)}},
      {"the keypad's cursor keys compose too, Num Lock off",
       {press(kVkMenu, 0, control::left_alt), press(0x23, 0, control::left_alt), press(0x28, 0, control::left_alt),
        press(0x22, 0, control::left_alt), release(kVkMenu, u'\u00E9')},
       {character(0x82)}},
      {"Alt released with nothing composed", {press(kVkMenu, 0, control::left_alt), release(kVkMenu)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keys_of(c.records), c.keys);
  }
}

// Checked on the bytes rather than the keys, so the UTF-8 itself is seen and a dropped half must
// leave nothing in its place.
TEST(KeyRecords, SurrogatePairsAreJoinedAndLoneHalvesDropped) {
  struct Case {
    const char* name;
    std::vector<KeyRecord> records;
    std::string bytes;
  };
  // 0xD83D and 0xDE00 join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. A
  // release between the halves leaves the first one waiting, while another key pressed there
  // discards it, so the 0xDE00 after the cursor key is alone and dropped. Halves repeated twice
  // give the whole pair twice.
  const Case cases[] = {
      {"a pair", {press(kVkPacket, 0xD83D), press(kVkPacket, 0xDE00)}, "\xF0\x9F\x98\x80"},
      {"a pair with the first half's release between",
       {press(kVkPacket, 0xD83D), release(kVkPacket, 0xD83D), press(kVkPacket, 0xDE00)}, "\xF0\x9F\x98\x80"},
      {"a pair held down", {press(kVkPacket, 0xD83D, 0, 2), press(kVkPacket, 0xDE00, 0, 2)},
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"a first half and a letter", {press(kVkPacket, 0xD83D), press(kVkA, u'a')}, "a"},
      {"a first half and a named key", {press(kVkPacket, 0xD83D), press(0x26, 0, control::enhanced), press(kVkPacket, 0xDE00)},
       "\x1b[A"},
      {"a second half alone", {press(kVkPacket, 0xDE00)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bytes_of(c.records), c.bytes);
  }
}

}  // namespace
