// The status display's answer taken out of what a terminal sends: the keys
// around it kept in order, the type it names, whether it came; whole, and
// cut at every byte.
#include "status_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using console::status_reply::Decoded;
using console::status_reply::Decoder;

struct Case {
  const char* what;
  std::string bytes;
  std::string keys;         // what is no part of the answer
  bool answered;
  std::optional<int> type;  // the display the answer names
};

const Case kCases[] = {
    {"an indicator line", "\x1bP1$r1$~\x1b\\", "", true, 1},
    {"a host-writable line, keys around it", "ab\x1bP1$r2$~\x1b\\cd", "abcd", true, 2},
    {"none set", "\x1bP1$r0$~\x1b\\z", "z", true, 0},
    {"a type not known", "\x1bP1$r7$~\x1b\\", "", true, 0},
    {"the question not known", "\x1bP0$r\x1b\\z", "z", true, std::nullopt},
    {"no answer at all", "hello", "hello", false, std::nullopt},
    {"an Escape key, then a key", "\x1bq", "\x1bq", false, std::nullopt},
    {"another string, not an answer", "\x1bPq\x1b\\", "\x1bPq\x1b\\", false, std::nullopt},
};

// All of it in one feed; then cut in two at every byte, with what is cut
// held for its rest.
TEST(StatusReply, TheAnswerIsTakenOutWholeAndCutAtEveryByte) {
  for (const Case& c : kCases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
      Decoder decoder;
      decoder.await();
      const Decoded first = decoder.feed(c.bytes.substr(0, cut), true);
      const Decoded second = decoder.feed(c.bytes.substr(cut), true);
      EXPECT_EQ(first.data + second.data + decoder.release(), c.keys);
      EXPECT_EQ(first.answered || second.answered, c.answered);
      EXPECT_EQ(first.type ? first.type : second.type, c.type);
      EXPECT_EQ(decoder.awaiting(), !c.answered);
    }
  }
}

// After the start no key is held back: an answer cut between two reads
// goes on as typed, and a whole one is still taken out.
TEST(StatusReply, WithoutHoldingACutAnswerGoesOnAsTyped) {
  Decoder decoder;
  decoder.await();
  const Decoded first = decoder.feed("x\x1bP1$r1", false);
  EXPECT_EQ(first.data, "x\x1bP1$r1");
  EXPECT_FALSE(first.answered);
  const Decoded whole = decoder.feed("\x1bP1$r2$~\x1b\\y", false);
  EXPECT_EQ(whole.data, "y");
  EXPECT_EQ(whole.type, 2);
  // Answered: nothing more is looked for.
  EXPECT_EQ(decoder.feed("\x1bP1$r1$~\x1b\\", false).data, "\x1bP1$r1$~\x1b\\");
}

// Nothing is taken out before an answer is awaited or once it no longer
// is; a held beginning comes back as typed.
TEST(StatusReply, OnlyWhileAwaitedAndAHeldBeginningGivenBack) {
  Decoder decoder;
  EXPECT_EQ(decoder.feed("\x1bP1$r1$~\x1b\\", true).data, "\x1bP1$r1$~\x1b\\");
  decoder.await();
  EXPECT_EQ(decoder.feed("k\x1bP1$r", true).data, "k");
  EXPECT_EQ(decoder.release(), "\x1bP1$r");
  EXPECT_EQ(decoder.feed("\x1bP1$r1$", true).data, "");
  decoder.stop_awaiting();
  EXPECT_EQ(decoder.feed("~\x1b\\", true).data, "\x1bP1$r1$~\x1b\\");
  // Longer than any answer: no answer, passed on as it came.
  Decoder long_one;
  long_one.await();
  const std::string endless = "\x1bP1$r" + std::string(40, '1');
  EXPECT_EQ(long_one.feed(endless, true).data, endless);
}

}  // namespace
