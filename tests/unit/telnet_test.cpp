// The telnet codec of the door: typed bytes out of a telnet stream, the
// replies it needs and the window size, whatever the stream holds and
// wherever it is cut.
#include "telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::telnet::Decoded;
using console::telnet::Decoder;
using console::telnet::NawsAnswer;
using console::telnet::WindowSize;

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe", SB = "\xfa", SE = "\xf0";
const std::string NAWS = "\x1f", ECHO_ = "\x01", SGA = "\x03", TM = "\x06", TTYPE = "\x18";
// Built from a count and a character because a string made from the literal "\0" would stop at the
// terminator and come out empty.
const std::string NUL(1, '\0');

// Builds a whole window size subnegotiation, each dimension as two bytes with the high one first.
// naws(0x1ff, 0xff) carries 01 ff ff 00 ff ff between the header and IAC SE: four values, two of
// them doubled. Dimensions must fit in 16 bits, since the cast keeps only the low byte of each
// value.
std::string naws(int columns, int rows) {
  std::string s = IAC + SB + NAWS;
  for (int v : {columns >> 8, columns & 0xff, rows >> 8, rows & 0xff}) {
    s += static_cast<char>(v);
    if (v == 0xff) s += static_cast<char>(v);  // doubled inside the subnegotiation
  }
  return s + IAC + SE;
}

struct Case {
  const char* what;
  std::string in;
  std::string data;
  std::string replies;
  // Empty means the decoder must report no size at all, which is how the zero and wrong-length
  // rows state their expectation.
  std::optional<WindowSize> size;
  // Defaulted so that only rows with a NAWS answer need to name one; the others still check for
  // None.
  NawsAnswer answer = NawsAnswer::None;
};

std::vector<Case> cases() {
  return {
      {"plain bytes pass, CP437 included", "Ab c\x81\x94", "Ab c\x81\x94", "", {}},
      {"CR NUL is Enter", "p1\r" + NUL + "p2", "p1\rp2", "", {}},
      {"CR LF is Enter", "p1\r\np2", "p1\rp2", "", {}},
      {"a bare CR and a lone LF stay", "a\rb\nc", "a\rb\nc", "", {}},
      {"a NUL not after a CR stays", "a" + NUL + "b", "a" + NUL + "b", "", {}},
      {"a doubled 0xFF is one data byte", "x" + IAC + IAC + "y", "x\xffy", "", {}},
      {"two CRs are two Enters", "\r\r" + NUL, "\r\r", "", {}},
      {"commands in the middle of an answer vanish",
       "A" + IAC + "\xf1" + "b" + IAC + "\xf4" + " " + IAC + "\xf6" + "c" + IAC + "\xf9", "Ab c", "", {}},
      {"negotiation the BBS owns is taken out and not answered",
       "a" + IAC + DO + ECHO_ + IAC + DO + SGA + IAC + WILL + TTYPE + IAC + DONT + ECHO_ + IAC + WONT + SGA + "b",
       "ab", "", {}},
      {"DO TIMING-MARK is answered WILL TIMING-MARK", "a" + IAC + DO + TM + "b", "ab", IAC + WILL + TM, {}},
      {"WILL NAWS and the size", IAC + WILL + NAWS + naws(80, 25), "", "", WindowSize{80, 25}, NawsAnswer::Will},
      {"WONT NAWS", IAC + WONT + NAWS, "", "", {}, NawsAnswer::Wont},
      {"a size with 0xFF in it, doubled", naws(0x1ff, 0xff), "", "", WindowSize{0x1ff, 0xff}},
      {"the last of two sizes", naws(80, 24) + "k" + naws(132, 50), "k", "", WindowSize{132, 50}},
      {"a zero is no size", naws(0, 25) + naws(80, 0), "", "", {}},
      {"a NAWS of the wrong length is no size", IAC + SB + NAWS + "\x00\x50\x00" + IAC + SE + "k", "k", "", {}},
      {"another option's subnegotiation is dropped whole",
       "a" + IAC + SB + TTYPE + "\x00xterm" + IAC + SE + "b", "ab", "", {}},
      {"a subnegotiation's bytes never reach the data, however long",
       "a" + IAC + SB + TTYPE + std::string(5000, 'Z') + "\r\n" + IAC + SE + "b", "ab", "", {}},
      {"a NAWS too long to keep is no size", IAC + SB + NAWS + std::string(200, '\x01') + IAC + SE, "", "", {}},
      {"IAC and a command inside a subnegotiation ends it and is read",
       IAC + SB + TTYPE + "abc" + IAC + DO + TM + "x", "x", IAC + WILL + TM, {}},
      {"a CR before a command still eats the NUL after it", "a\r" + IAC + "\xf1" + NUL + "b", "a\rb", "", {}},
  };
}

TEST(Telnet, DecodesEveryCaseWholeAndCutAtEveryByte) {
  for (const Case& c : cases()) {
    {
      // A new decoder for each row, because it carries state between feeds and a row ending
      // mid-sequence would otherwise affect the next.
      Decoder d;
      const Decoded out = d.feed(c.in);
      EXPECT_EQ(out.data, c.data) << c.what;
      EXPECT_EQ(out.replies, c.replies) << c.what;
      EXPECT_EQ(out.size, c.size) << c.what;
      EXPECT_EQ(out.naws, c.answer) << c.what;
    }
    // The same stream cut in two at every point, as a network may cut it.
    for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
      // One decoder takes both halves, so a command, a doubled 0xFF or a CR pair split by the cut
      // has to be remembered across the calls. The cut runs from 1 to size - 1, so neither half is
      // empty.
      Decoder d;
      const Decoded first = d.feed(c.in.substr(0, cut));
      const Decoded second = d.feed(c.in.substr(cut));
      // Only the joined result is fixed; which half yields a given byte depends on the cut.
      EXPECT_EQ(first.data + second.data, c.data) << c.what << ", cut at " << cut;
      EXPECT_EQ(first.replies + second.replies, c.replies) << c.what << ", cut at " << cut;
      // The later size wins, as in the uncut stream: with the cut between 80x24 and 132x50 each
      // half reports one, and 132x50 is expected.
      EXPECT_EQ(second.size ? second.size : first.size, c.size) << c.what << ", cut at " << cut;
    }
  }
}

// These calls share one decoder and their order matters: the CR comes out in its own feed, and the
// NUL or LF that completes it is swallowed at the start of the next.
TEST(Telnet, AnEnterIsPassedOnAtOnceNotHeldForWhatFollows) {
  Decoder d;
  EXPECT_EQ(d.feed("p1\r").data, "p1\r");
  EXPECT_EQ(d.feed(NUL + "p2").data, "p2");
  EXPECT_EQ(d.feed("\r").data, "\r");
  EXPECT_EQ(d.feed("\n").data, "");
  EXPECT_EQ(d.feed("\n").data, "\n");  // a second LF is no part of that Enter
}

TEST(Telnet, OutputDoublesEvery0xFFAndNothingElse) {
  std::string all;
  // An int counter, since an unsigned char could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string out = console::telnet::escape(all);
  // The bytes ascend, so 0xFF is last and its double is simply one more at the end.
  EXPECT_EQ(out, all + "\xff");
  // The literal is split because a hex escape takes every hex digit after it, and "\xffa" would
  // read the a as part of the number.
  EXPECT_EQ(console::telnet::escape("\xff\xff" "a\xff"), "\xff\xff\xff\xff" "a\xff\xff");
  // What the door writes always decodes to what it meant.
  Decoder d;
  // In ascending order the CR is followed by 0x0e, not by NUL or LF, so decoding drops nothing but
  // the doubled 0xFF.
  EXPECT_EQ(d.feed(out).data, all);
}

}  // namespace
