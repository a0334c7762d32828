// The key decoder: bytes in, keys out, as tables of cases. Every table case
// is decoded twice, fed whole and fed one byte per call, and both must give
// the same keys: bytes split across reads join up.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

using console::Charset;
using console::Key;
using console::KeyDecoder;
using console::KeyName;
using console::Micros;

// The tests take the limit from the decoder itself, so most of them still hold if it changes.
// TimeoutCountsFromTheLastByteOfTheHeldSequence is different: it mixes this limit with fixed
// times.
constexpr Micros kTimeout = KeyDecoder::kEscapeTimeout;
constexpr Micros kLongAfter = 10'000'000;  // far beyond any timeout

// A named key carries code 0. describe() prints any other code beside the name, so a decoder that
// left a stray code in such a key would fail the comparison.
Key named(KeyName name) { return Key{0, name}; }
Key ch(std::uint8_t code) { return Key{code, KeyName::Character}; }
const Key kOther = named(KeyName::Other);
const Key kAlt = named(KeyName::Alt);
const Key kEscape = named(KeyName::Escape);

const char* name_of(KeyName name) {
  // Indexed by the enum's numeric value, so the order here must be the order in which KeyName
  // declares its names. A name added to or moved in the enum needs the same change here: otherwise
  // failures show the wrong name, or the index in name_of runs past the array.
  static constexpr std::array<const char*, 27> kNames = {
      "Character", "Up", "Down", "Right", "Left", "Home", "End", "Insert", "Delete",
      "PageUp", "PageDown", "Begin", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
      "F9", "F10", "F11", "F12", "Escape", "Alt", "Other"};
  return kNames[static_cast<std::size_t>(name)];
}

// Keys as text, so that a failure shows what came out: 'a', #27, Up.
std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) {
    if (!out.empty()) out += ' ';
    if (k.name != KeyName::Character) {
      out += name_of(k.name);
      // Two keys of the same name but different codes must not read alike, because the tests
      // compare these texts and not the keys themselves.
      if (k.code != 0) out += "(#" + std::to_string(k.code) + ")";
    } else if (k.code > 32 && k.code < 127) {
      out += std::string("'") + static_cast<char>(k.code) + "'";
    } else {
      out.append(1, '#').append(std::to_string(k.code));
    }
  }
  // An empty result gets a word of its own, so a failure message shows plainly that no key came
  // out.
  return out.empty() ? "(none)" : out;
}

// Takes keys until the decoder has none ready and leaves its queue empty, so a second drain in the
// same test shows just what came after the first. Bytes still held for a sequence are not touched;
// expire() settles those.
std::vector<Key> drain(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (auto k = decoder.next()) keys.push_back(*k);
  return keys;
}

// Feeds the input in one piece, then lets any held key time out.
std::vector<Key> decode_whole(std::string_view input, Charset encoding) {
  KeyDecoder decoder(encoding);
  decoder.feed(input, 0);
  // Without this call an input ending in a lone ESC or half a sequence would still be held, and
  // its key would be missing from the result.
  decoder.expire(kLongAfter);
  return drain(decoder);
}

// Feeds the input one byte per call, all at once in time, then times out.
std::vector<Key> decode_bytewise(std::string_view input, Charset encoding) {
  KeyDecoder decoder(encoding);
  // The view points at the loop's own copy of the byte, which is gone by the next round, so the
  // decoder has to keep held bytes in storage of its own. No expire() comes between the bytes, so
  // a split sequence has to be joined here, never timed out.
  for (char c : input) decoder.feed(std::string_view(&c, 1), 0);
  decoder.expire(kLongAfter);
  return drain(decoder);
}

struct Case {
  const char* what;
  // A std::string and not a char pointer, so an input may hold NUL bytes. Such a NUL has to be
  // added as a string of length one, since a literal converted to a string ends at its first NUL.
  std::string input;
  // The keys expected once the timeout has passed as well, so an input ending in a lone ESC lists
  // the key which that ESC turns into.
  std::vector<Key> keys;
};

// Compares the keys as text, so that a mismatch is readable. The checks are EXPECTs: a failing row
// is reported by its label and the rows after it still run.
void check_table(const std::vector<Case>& table, Charset encoding = Charset::Utf8) {
  for (const Case& c : table) {
    EXPECT_EQ(describe(decode_whole(c.input, encoding)), describe(c.keys)) << c.what << " (fed whole)";
    EXPECT_EQ(describe(decode_bytewise(c.input, encoding)), describe(c.keys)) << c.what << " (fed byte by byte)";
  }
}

// --- Cursor, editing and function keys --------------------------------------

struct NamedSequence {
  const char* bytes;
  KeyName name;
};

// Each is followed by a typed 'x' that must come out after it, alone.
const NamedSequence kNamedSequences[] = {
    {"\x1b[A", KeyName::Up},        {"\x1b[B", KeyName::Down},      {"\x1b[C", KeyName::Right},
    {"\x1b[D", KeyName::Left},      {"\x1bOA", KeyName::Up},        {"\x1bOB", KeyName::Down},
    {"\x1bOC", KeyName::Right},     {"\x1bOD", KeyName::Left},      {"\x1b[1;5A", KeyName::Up},
    {"\x1b[1;2D", KeyName::Left},   {"\x1b[1;3C", KeyName::Right},  {"\x1b[H", KeyName::Home},
    {"\x1b[F", KeyName::End},       {"\x1bOH", KeyName::Home},      {"\x1bOF", KeyName::End},
    {"\x1b[1~", KeyName::Home},     {"\x1b[7~", KeyName::Home},     {"\x1b[4~", KeyName::End},
    {"\x1b[8~", KeyName::End},      {"\x1b[1;5H", KeyName::Home},   {"\x1b[2~", KeyName::Insert},
    {"\x1b[3~", KeyName::Delete},   {"\x1b[3;5~", KeyName::Delete}, {"\x1b[5~", KeyName::PageUp},
    {"\x1b[6~", KeyName::PageDown}, {"\x1b[E", KeyName::Begin},     {"\x1bOE", KeyName::Begin},
    {"\x1b[11~", KeyName::F1},      {"\x1b[12~", KeyName::F2},      {"\x1b[13~", KeyName::F3},
    {"\x1b[14~", KeyName::F4},      {"\x1b[15~", KeyName::F5},      {"\x1b[17~", KeyName::F6},
    {"\x1b[18~", KeyName::F7},      {"\x1b[19~", KeyName::F8},      {"\x1b[20~", KeyName::F9},
    {"\x1b[21~", KeyName::F10},     {"\x1b[23~", KeyName::F11},     {"\x1b[24~", KeyName::F12},
    {"\x1b[24;2~", KeyName::F12},   {"\x1bOP", KeyName::F1},        {"\x1bOQ", KeyName::F2},
    {"\x1bOR", KeyName::F3},        {"\x1bOS", KeyName::F4},        {"\x1b[1;5P", KeyName::F1},
    {"\x1b[1;2S", KeyName::F4},     {"\x1b[[A", KeyName::F1},       {"\x1b[[B", KeyName::F2},
    {"\x1b[[C", KeyName::F3},       {"\x1b[[D", KeyName::F4},       {"\x1b[[E", KeyName::F5},
    {"\x1b[3$", KeyName::Delete},   {"\x1b[5^", KeyName::PageUp},   {"\x1b[a", KeyName::Up},
    {"\x1bOd", KeyName::Left},
};

TEST(KeyDecoderTest, NamedKeysInTheirSeveralForms) {
  std::vector<Case> table;
  for (const NamedSequence& s : kNamedSequences) {
    // The label skips the ESC byte so that it prints cleanly: "\x1b[A" is reported as "[A". The x
    // catches both mistakes in finding the end: a sequence ended too early spills its last bytes
    // before the x, and one ended too late swallows it.
    table.push_back({s.bytes + 1, std::string(s.bytes) + "x", {named(s.name), ch('x')}});
  }
  check_table(table);
  // Sequences are plain ASCII after the ESC, so the character set must make no difference to them.
  check_table(table, Charset::Cp437);
}

TEST(KeyDecoderTest, OtherWellFormedSequencesAreOneKeyWithoutACharacter) {
  // A dollar is read in two ways. After a single number it ends the sequence, as in "\x1b[3$",
  // which is Delete in the table above; after a list such as "1;2" it is an intermediate byte, and
  // the A behind it still belongs to the sequence. The huge number doesn't fit in 32 bits and must
  // not wrap round to the number of a known key.
  check_table({
      {"back tab", "\x1b[Zx", {kOther, ch('x')}},
      {"unknown number", "\x1b[9~x", {kOther, ch('x')}},
      {"F13 and up", "\x1b[25~x", {kOther, ch('x')}},
      {"no number", "\x1b[~x", {kOther, ch('x')}},
      {"huge number", "\x1b[99999999999999~x", {kOther, ch('x')}},
      {"SGR mouse report", "\x1b[<0;12;7Mx", {kOther, ch('x')}},
      {"private marker before a cursor letter", "\x1b[?1;2Ax", {kOther, ch('x')}},
      {"intermediate byte", "\x1b[1 Ax", {kOther, ch('x')}},
      {"intermediate dollar after a list", "\x1b[1;2$Ax", {kOther, ch('x')}},
      {"cursor position report is not F3", "\x1b[12;40Rx", {kOther, ch('x')}},
      {"focus in", "\x1b[Ix", {kOther, ch('x')}},
      {"unknown SS3", "\x1bOZx", {kOther, ch('x')}},
      {"Linux form past F5", "\x1b[[Fx", {kOther, ch('x')}},
  });
}

TEST(KeyDecoderTest, KeypadInApplicationModeTypesItsCharacters) {
  // The character is the final byte less 0x40: 'p' (0x70) gives '0' (0x30), 'k' (0x6B) gives '+'
  // (0x2B), and 'M' (0x4D) gives 13, the same code as Enter.
  check_table({
      {"digits", "\x1bOp\x1bOq\x1bOy", {ch('0'), ch('1'), ch('9')}},
      {"operators", "\x1bOk\x1bOm\x1bOn", {ch('+'), ch('-'), ch('.')}},
      {"keypad Enter", "\x1bOM", {ch(13)}},
  });
}

// --- Alt, Escape ------------------------------------------------------------

TEST(KeyDecoderTest, AltPlusAKeyIsOneKey) {
  // The Alt key has no code, so the key pressed with it is lost, but its bytes must go with it:
  // the z or b behind shows that none spilled out. Where the part after ESC is broken, one Other
  // stands for both. Literals are split after "\x1b" because a hex escape takes in any hex digits
  // that follow, and "\x1bab" would be read as one escape.
  check_table({
      {"Alt+a", "\x1b" "ab", {kAlt, ch('b')}},
      {"Alt+1", "\x1b" "1", {kAlt}},
      {"Alt+Enter", "\x1b\r", {kAlt}},
      {"Alt+Backspace", "\x1b\x7f", {kAlt}},
      {"Alt+e acute, a whole UTF-8 character", "\x1b\xc3\xa9z", {kAlt, ch('z')}},
      {"Alt+a three-byte character", "\x1b\xe2\x96\x91z", {kAlt, ch('z')}},
      {"Alt+Up as rxvt sends it", "\x1b\x1b[Az", {kAlt, ch('z')}},
      {"Alt+F1", "\x1b\x1bOPz", {kAlt, ch('z')}},
      {"Alt+Escape", "\x1b\x1b", {kAlt}},
      {"Alt+Escape, then a", "\x1b\x1b" "a", {kAlt, ch('a')}},
      {"ESC before a broken sequence", "\x1b\x1b[1\rz", {kOther, ch(13), ch('z')}},
      {"ESC and a broken character", "\x1b\xc3z", {kOther, ch('z')}},
      {"ESC and a stray continuation byte", "\x1b\x80z", {kOther, ch('z')}},
  });
  // In CP437 the byte 0xB0 is a whole character, so ESC makes Alt of it. In UTF-8 a byte of that
  // range is a stray continuation, which after ESC gives Other, as the 0x80 row above shows.
  check_table({{"Alt+a CP437 byte", "\x1b\xb0z", {kAlt, ch('z')}}}, Charset::Cp437);
}

TEST(KeyDecoderTest, LoneEscapeWaitsForItsTimeout) {
  KeyDecoder decoder;
  // With nothing held there is no deadline, so a caller has nothing to wait for.
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed("\x1b", 1'000);
  EXPECT_EQ(decoder.deadline(), 1'000 + kTimeout);
  // The limit is inclusive: one microsecond before the deadline the ESC is still held, and at the
  // deadline itself it becomes the Escape key.
  decoder.expire(1'000 + kTimeout - 1);
  EXPECT_EQ(describe(drain(decoder)), "(none)");
  decoder.expire(1'000 + kTimeout);
  EXPECT_EQ(describe(drain(decoder)), describe({kEscape}));
  // Must be cleared with the key. A deadline left in the past would tell a caller that waits for
  // it to wake at once, again and again.
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoderTest, EscapeThenAKeyWithinTheTimeoutIsAlt) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 0);
  // An expire() before the deadline changes nothing: the ESC stays held and the a that follows
  // still makes it Alt.
  decoder.expire(kTimeout / 2);
  decoder.feed("a", kTimeout / 2);
  EXPECT_EQ(describe(drain(decoder)), describe({kAlt}));
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoderTest, EscapeThenKeysAfterTheTimeoutAreSeparate) {
  struct Later {
    const char* what;
    const char* bytes;
    std::vector<Key> keys;
  };
  // Once Escape has been given out, what follows starts afresh. A second ESC is therefore a second
  // Escape and not Alt, and the rest of an OSC is typed text, down to its closing byte 7.
  const Later table[] = {
      {"a character", "a", {kEscape, ch('a')}},
      {"a sequence", "\x1b[A", {kEscape, named(KeyName::Up)}},
      {"another Escape", "\x1b", {kEscape, kEscape}},
      {"the rest of an OSC", "]0;x\x07", {kEscape, ch(']'), ch('0'), ch(';'), ch('x'), ch(7)}},
  };
  for (const Later& c : table) {
    KeyDecoder decoder;
    decoder.feed("\x1b", 0);
    decoder.expire(kTimeout);
    decoder.feed(c.bytes, kTimeout + 5'000);
    // Needed for the rows that end in a held byte: the second ESC in "another Escape" becomes a
    // key only here.
    decoder.expire(kLongAfter);
    EXPECT_EQ(describe(drain(decoder)), describe(c.keys)) << c.what;
  }
}

TEST(KeyDecoderTest, TimeoutCountsFromTheLastByteOfTheHeldSequence) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 0);
  decoder.feed("[1;", 20'000);
  EXPECT_EQ(decoder.deadline(), 20'000 + kTimeout);
  // This step tells the two ways of counting apart only while the timeout lies above 10'000 and at
  // most 30'000 microseconds. With a longer one the first byte's limit would not have passed yet,
  // and the test would pass even if the count never started again.
  decoder.expire(30'000);  // past the first byte's timeout, not the last one's
  decoder.feed("5A", 40'000);
  EXPECT_EQ(describe(drain(decoder)), describe({named(KeyName::Up)}));
}

TEST(KeyDecoderTest, HeldBytesJoinLateBytesUntilExpireIsCalled) {
  // The rest of a sequence may have sat in the terminal's buffer: it still
  // belongs to the sequence and must not spill out as characters.
  KeyDecoder decoder;
  decoder.feed("\x1b", 0);
  // Ten timeouts late, and still joined: feed() does not look at the held sequence's deadline,
  // only expire() ends it. A caller should therefore feed the bytes already waiting before it
  // calls expire().
  decoder.feed("[A", 10 * kTimeout);
  EXPECT_EQ(describe(drain(decoder)), describe({named(KeyName::Up)}));
}

TEST(KeyDecoderTest, UnfinishedKeysAtTheTimeoutNeverLeakBytes) {
  struct Held {
    const char* what;
    const char* bytes;
    std::vector<Key> at_once;     // before the timeout
    std::vector<Key> at_timeout;  // when it passes
  };
  // What started with ESC leaves one Other at the timeout, since a key was pressed even if it
  // can't be told which. Part of a character without ESC leaves nothing. In the last row the
  // finished first character comes out at once, while the deadline runs for the two bytes after
  // it.
  const Held table[] = {
      {"CSI", "\x1b[", {}, {kOther}},
      {"CSI with parameters", "\x1b[1;5", {}, {kOther}},
      {"SS3", "\x1bO", {}, {kOther}},
      {"Linux function key prefix", "\x1b[[", {}, {kOther}},
      {"ESC and part of a character", "\x1b\xe2\x96", {}, {kOther}},
      {"Alt and part of a sequence", "\x1b\x1b[2", {}, {kOther}},
      {"part of a character", "\xe2\x96", {}, {}},
      {"a character and part of another", "\xc3\xa9\xf0\x9f", {ch(0x82)}, {}},
  };
  for (const Held& c : table) {
    KeyDecoder decoder;
    decoder.feed(c.bytes, 0);
    EXPECT_EQ(describe(drain(decoder)), describe(c.at_once)) << c.what;
    EXPECT_EQ(decoder.deadline(), kTimeout) << c.what;
    decoder.expire(kTimeout);
    // Typed after the expiry, these two letters must come out as themselves. If held bytes had
    // survived, the o would be taken as part of the old sequence or character.
    decoder.feed("ok", kTimeout + 1);
    std::vector<Key> expected = c.at_timeout;
    expected.push_back(ch('o'));
    expected.push_back(ch('k'));
    EXPECT_EQ(describe(drain(decoder)), describe(expected)) << c.what;
  }
}

// --- Enter and pastes --------------------------------------------------------

TEST(KeyDecoderTest, EnterIsOneKeyInEveryFormItComesIn) {
  // Built by length, because "\0" as a literal would give an empty string and the NUL rows would
  // test nothing.
  const std::string nul(1, '\0');
  // A CR takes in one LF or NUL right behind it and no more, so in CR CR LF the second CR is an
  // Enter of its own and takes the LF. The CR of Alt+Enter takes in nothing, so the LF after it is
  // a key.
  const Case table[] = {
      {"CR", "a\rb", {ch('a'), ch(13), ch('b')}},
      {"CR NUL, as telnet sends it", "a\r" + nul + "b", {ch('a'), ch(13), ch('b')}},
      {"CR LF", "a\r\nb", {ch('a'), ch(13), ch('b')}},
      {"two Enters as CR NUL", "\r" + nul + "\r" + nul, {ch(13), ch(13)}},
      {"two Enters as CR LF", "\r\n\r\n", {ch(13), ch(13)}},
      {"CR CR LF: two Enters", "\r\r\n", {ch(13), ch(13)}},
      {"CR NUL NUL: the second NUL is a key", "\r" + nul + nul, {ch(13), kOther}},
      {"CR LF LF: the second LF is Ctrl-J", "\r\n\n", {ch(13), ch(10)}},
      {"a lone NUL stays a key", "a" + nul + "b", {ch('a'), kOther, ch('b')}},
      {"a lone LF stays Ctrl-J", "a\nb", {ch('a'), ch(10), ch('b')}},
      {"LF CR: Ctrl-J, then Enter", "\n\r", {ch(10), ch(13)}},
      {"CR then a sequence", "\r\x1b[A", {ch(13), named(KeyName::Up)}},
      {"Alt+Enter then LF: a key", "\x1b\r\n", {kAlt, ch(10)}},
  };
  check_table({std::begin(table), std::end(table)});
  check_table({std::begin(table), std::end(table)}, Charset::Cp437);
}

TEST(KeyDecoderTest, TheRestOfAnEnterJoinsItWhenItComesLater) {
  // A host that relays one byte at a time, with the program busy between.
  for (const char rest : {'\0', '\n'}) {
    KeyDecoder decoder;
    decoder.feed("\r", 0);
    // Enter comes out at once and is not held back to see whether an LF or NUL follows; otherwise
    // each Enter would lag.
    EXPECT_EQ(describe(drain(decoder)), describe({ch(13)}));
    // Ten seconds later the second half is still swallowed: feed() sets no time limit on it. The x
    // after it shows that just this one byte was dropped.
    decoder.feed(std::string(1, rest), kLongAfter);
    decoder.feed("x", kLongAfter);
    // Shown as a number, 0 or 10, because neither character would be readable in a message.
    EXPECT_EQ(describe(drain(decoder)), describe({ch('x')})) << int(rest);
  }
}

TEST(KeyDecoderTest, APasteTurnsItsLineEndsIntoBlanks) {
  const std::string start = "\x1b[200~", end = "\x1b[201~", nul(1, '\0');
  const Key blank = ch(' ');
  // Inside the markers a CR, an LF or a pair of CR with LF or NUL becomes one blank, so
  // "a\r\n\r\nb" gives two. Other bytes are decoded as when typed: DEL is still 8 and a UTF-8
  // character still becomes its CP437 code. A marker is recognised by its number alone, without a
  // modifier, and makes no key.
  check_table({
      {"one line", start + "ab" + end + "\r", {ch('a'), ch('b'), ch(13)}},
      {"three lines, CR", start + "a\rb\rc" + end, {ch('a'), blank, ch('b'), blank, ch('c')}},
      {"three lines, LF", start + "a\nb\nc" + end, {ch('a'), blank, ch('b'), blank, ch('c')}},
      {"CR LF is one blank", start + "a\r\nb" + end, {ch('a'), blank, ch('b')}},
      {"CR NUL is one blank", start + "a\r" + nul + "b" + end, {ch('a'), blank, ch('b')}},
      {"an empty line is a blank of its own", start + "a\r\n\r\nb" + end, {ch('a'), blank, blank, ch('b')}},
      {"a line end last", start + "a\r\n" + end + "\r", {ch('a'), blank, ch(13)}},
      {"other keys as typed", start + "\t\x7f\xc3\xa9" + end, {ch(9), ch(8), ch(0x82)}},
      {"the markers alone make no key", start + end + "x", {ch('x')}},
      {"an end marker without a start makes no key", end + "\rx", {ch(13), ch('x')}},
      {"after the paste Enter is Enter", start + "a" + end + "\r\n", {ch('a'), ch(13)}},
      {"other numbers are no marker", "\x1b[202~\r", {kOther, ch(13)}},
      {"a marker with a modifier is none", "\x1b[200;2~\r", {kOther, ch(13)}},
  });
}

TEST(KeyDecoderTest, APasteWhoseEndIsLostEndsAfterAPause) {
  KeyDecoder decoder;
  decoder.feed("\x1b[200~a\r", 0);
  decoder.feed("b\r", KeyDecoder::kPasteGap - 1);  // still the paste
  // The pause before this CR is kPasteGap + 1, from kPasteGap - 1 to 2 * kPasteGap, so the paste
  // is over and the CR is Enter, 13. The CR before it came within the gap and became a blank. No
  // expire() is called: feed() notices the pause by itself, so a lost end marker can't turn later
  // Enters into blanks.
  decoder.feed("\r", 2 * KeyDecoder::kPasteGap);   // typed after it
  EXPECT_EQ(describe(drain(decoder)), describe({ch('a'), ch(' '), ch('b'), ch(' '), ch(13)}));
}

// --- Characters -------------------------------------------------------------

TEST(KeyDecoderTest, ControlBytes) {
  // Both Backspace bytes, 0x7F and 0x08, come out as 8, so a program has one code to check. The
  // last row pins the limits of the gap: 0x0E and 0x0F have no character, while 0x0D and 0x10 on
  // either side do.
  check_table({
      {"DEL is Backspace", "\x7f", {ch(8)}},
      {"BS is Backspace", "\x08", {ch(8)}},
      {"Enter", "\r", {ch(13)}},
      {"Ctrl-J", "\n", {ch(10)}},
      {"Tab", "\t", {ch(9)}},
      {"Ctrl-A", "\x01", {ch(1)}},
      {"Ctrl-_", "\x1f", {ch(31)}},
      {"NUL has no character", std::string(1, '\0'), {kOther}},
      // SO and SI switch a terminal's character set: no character either.
      {"SO (Ctrl-N) has no character", "\x0e" "a", {kOther, ch('a')}},
      {"SI (Ctrl-O) has no character", "\x0f" "a", {kOther, ch('a')}},
      {"the bytes beside them are characters", "\x0d\x10", {ch(13), ch(16)}},
  });
  check_table({{"DEL is Backspace in CP437 too", "\x7f", {ch(8)}},
               {"SO and SI have no character in CP437 too", "\x0e\x0f", {kOther, kOther}}},
              Charset::Cp437);
}

TEST(KeyDecoderTest, Utf8BecomesCp437) {
  // In CP437 the note stands at 0x0D, the left arrow at 0x1B and the house at 0x7F. Passed on as
  // those codes, a pasted glyph would act as a key, so they become 0xFE. One character may also
  // give several keys, as the euro sign does.
  check_table({
      {"ASCII", "Ab 1", {ch('A'), ch('b'), ch(' '), ch('1')}},
      {"e acute", "\xc3\xa9", {ch(0x82)}},
      {"n tilde", "\xc3\xb1", {ch(0xA4)}},
      {"light shade", "\xe2\x96\x91", {ch(0xB0)}},
      {"triple bar", "\xe2\x89\xa1", {ch(0xF0)}},
      {"no-break space", "\xc2\xa0", {ch(0xFF)}},
      // CP437's glyphs for its control bytes are no control keys when typed:
      // the placeholder, as for any character without a form.
      {"smiley glyph: a control byte as text", "\xe2\x98\xba" "a", {ch(0xFE), ch('a')}},
      {"note glyph is no Enter", "\xe2\x99\xaa" "a", {ch(0xFE), ch('a')}},
      {"left arrow glyph is no Escape", "\xe2\x86\x90" "a", {ch(0xFE), ch('a')}},
      {"house glyph is no Backspace", "\xe2\x8c\x82" "a", {ch(0xFE), ch('a')}},
      {"euro sign: its letters", "\xe2\x82\xac" "a", {ch('E'), ch('U'), ch('R'), ch('a')}},
      {"emoji: the placeholder", "\xf0\x9f\x98\x80" "a", {ch(0xFE), ch('a')}},
      {"C1 control: no character", "\xc2\x85" "a", {kOther, ch('a')}},
      {"keys come out in order", "a\xc3\xa9\x1b[Ab\x1bOPc",
       {ch('a'), ch(0x82), named(KeyName::Up), ch('b'), named(KeyName::F1), ch('c')}},
  });
}

TEST(KeyDecoderTest, InvalidUtf8IsDroppedAndTheTextAfterItSurvives) {
  // Invalid bytes leave no key at all here, unlike those after an ESC, which leave Other. The byte
  // that cuts a character short is not dropped with it but read anew: in "\xe2\xc3\xa9" the lone
  // 0xE2 goes and the pair behind it still gives 0x82.
  check_table({
      {"stray continuation", "\x80" "a", {ch('a')}},
      {"lead cut off by ASCII", "\xc3" "a", {ch('a')}},
      {"three-byte lead cut off after one", "\xe2\x96" "a", {ch('a')}},
      {"lead cut off by ESC", "\xe2\x1b[A", {named(KeyName::Up)}},
      {"lead cut off by another character", "\xe2\xc3\xa9", {ch(0x82)}},
      {"overlong slash", "\xc0\xaf" "a", {ch('a')}},
      {"overlong three-byte", "\xe0\x80\xaf" "a", {ch('a')}},
      {"surrogate", "\xed\xa0\x80" "a", {ch('a')}},
      {"above U+10FFFF", "\xf4\x90\x80\x80" "a", {ch('a')}},
      {"F5 and up", "\xf5\xff" "a", {ch('a')}},
      {"C1 CSI byte", "\x9b" "A", {ch('A')}},
  });
}

TEST(KeyDecoderTest, Cp437InputTakesEachByteAsItsCharacter) {
  // No byte from 0x80 up is a lead or continuation here, so nothing is held and nothing is
  // invalid: 0x9B, dropped in UTF-8, is a character.
  check_table(
      {
          {"high bytes", "\x82\xb0\xff", {ch(0x82), ch(0xB0), ch(0xFF)}},
          {"a UTF-8 pair is two characters", "\xc3\xa9", {ch(0xC3), ch(0xA9)}},
          {"0x9B is a character", "\x9b" "A", {ch(0x9B), ch('A')}},
      },
      Charset::Cp437);
}

// --- Broken and overlong sequences ------------------------------------------

TEST(KeyDecoderTest, BrokenSequenceEndsAtTheStrayByteAndTheTextSurvives) {
  // The stray byte closes the sequence as one Other and is then decoded as if it came first: DEL
  // still becomes 8, ESC opens a new sequence, and a UTF-8 lead still joins its continuation.
  check_table({
      {"control byte in the parameters", "\x1b[1\x01" "abc", {kOther, ch(1), ch('a'), ch('b'), ch('c')}},
      {"Enter in the parameters", "\x1b[12\rok", {kOther, ch(13), ch('o'), ch('k')}},
      {"ESC in the parameters", "\x1b[1;\x1b[Bz", {kOther, named(KeyName::Down), ch('z')}},
      {"DEL right after CSI", "\x1b[\x7fz", {kOther, ch(8), ch('z')}},
      {"control byte after SS3", "\x1bO\tz", {kOther, ch(9), ch('z')}},
      {"control byte after the Linux prefix", "\x1b[[\x03z", {kOther, ch(3), ch('z')}},
      {"UTF-8 in the parameters", "\x1b[1\xc3\xa9z", {kOther, ch(0x82), ch('z')}},
  });
}

TEST(KeyDecoderTest, OverlongSequenceIsDroppedWhole) {
  // ESC and [ make 2 bytes, the digits 61 and the A one more: 64, the longest sequence that is
  // still read. One digit more is too long and gives no key, not even Other.
  const std::string longest = "\x1b[" + std::string(61, '1') + "A";  // 64 bytes
  const std::string too_long = "\x1b[" + std::string(62, '1') + "A";  // 65 bytes
  const std::string huge = "\x1b[" + std::string(500, '1') + ";2" + std::string(300, ' ') + "~";
  // The first 300 bytes of the huge sequence are ESC, [ and 298 digits, with no final byte, so
  // dropping is still going on when the CR or ESC arrives. That byte ends it and is decoded as
  // usual. An ESC in front of an overlong sequence is dropped with it and leaves no Alt.
  check_table({
      {"64 bytes with the final byte: taken", longest + "z", {named(KeyName::Up), ch('z')}},
      {"65 bytes: dropped", too_long + "ok", {ch('o'), ch('k')}},
      {"hundreds of bytes: dropped", huge + "ok", {ch('o'), ch('k')}},
      {"dropping ends at a control byte", huge.substr(0, 300) + "\rok", {ch(13), ch('o'), ch('k')}},
      {"dropping ends at ESC", huge.substr(0, 300) + "\x1b[Bz", {named(KeyName::Down), ch('z')}},
      {"after Alt", "\x1b" + too_long + "ok", {ch('o'), ch('k')}},
  });
}

TEST(KeyDecoderTest, DroppingAnOverlongSequenceEndsAtTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\x1b[" + std::string(100, '1'), 0);
  // Dropping has a deadline too. Without one, a sequence whose final byte was lost would go on
  // swallowing what the user types.
  EXPECT_EQ(decoder.deadline(), kTimeout);
  decoder.feed(std::string(10, '2'), 1'000);
  // Dropped bytes move the deadline just as held ones do, so a long sequence that arrives slowly
  // is dropped to its end.
  EXPECT_EQ(decoder.deadline(), 1'000 + kTimeout);
  decoder.expire(1'000 + kTimeout);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed("12A", 2 * kTimeout);
  // All three come out as characters. Were the decoder still dropping, the digits would vanish and
  // the A would be taken as the sequence's final byte.
  EXPECT_EQ(describe(drain(decoder)), describe({ch('1'), ch('2'), ch('A')}));
}

}  // namespace
