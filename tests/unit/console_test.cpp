// The console operations on the virtual device: put_text, keys, lines,
// numbers, pauses and standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/device.h"
#include "console/key_decoder.h"
#include "console/virtual_device.h"

namespace {

using console::Key;
using console::KeyName;

// Drives the console's free functions on a scripted device and checks the resulting screen model,
// the returned values and the device's clock. A test first builds a device, then a Session on it;
// the calls that follow name no device, so they reach it through that Session. Input is queued as
// scripts, with a time where timing matters, and virtual time moves only as the code waits, so
// results are exact to the microsecond. Two local devices extend this: one charges time for each
// frame, the other logs waits. This helper joins the glyphs of one row, both end columns included
// and counted from 1.
std::string row_text(const console::Screen& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(s.cell(row, c).glyph);
  return out;
}

// Every case starts on a fresh device with a blank screen and the cursor at row 1, column 1, then
// compares both the glyphs and where the cursor ends.
TEST(PutText, BytesAndControlsAsTheConsoleShowsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    int row, column;        // where the first glyph was expected
    std::string expected;   // glyph bytes from there
    int cursor_row, cursor_column;
  };
  // In "abc\rX" the CR only moves the cursor, so X overwrites the a and leaves bc standing, with
  // the cursor at column 2. The case with a 0 byte passes its length, 5, because a plain literal
  // would end at the 0; its last letter is a separate literal because c is a hex digit and would
  // join the escape before it.
  const Case cases[] = {
      {"plain", "abc", 1, 1, "abc", 1, 4},
      {"CR returns to column 1", "abc\rX", 1, 1, "Xbc", 1, 2},
      {"LF keeps the column", "ab\nc", 2, 3, "c", 2, 4},
      {"0 and 0xFF are empty cells", std::string("a\0b\xFF" "c", 5), 1, 1, "a b c", 1, 6},
      {"other controls show glyphs", "\x01\x09\x1b\x7f", 1, 1, "\x01\x09\x1b\x7f", 1, 5},
      {"wrap past column 80", std::string(80, 'x') + "y", 2, 1, "y", 2, 2},
  };
  for (const Case& c : cases) {
    console::VirtualDevice dev;
    console::Session session(dev);
    console::put_text(c.bytes);
    const auto& s = session.screen();
    // The last column is inclusive, hence the minus 1: three expected bytes from column 1 read
    // columns 1 to 3.
    EXPECT_EQ(row_text(s, c.row, c.column, c.column + static_cast<int>(c.expected.size()) - 1), c.expected)
        << c.name;
    EXPECT_EQ(s.cursor_row(), c.cursor_row) << c.name;
    EXPECT_EQ(s.cursor_column(), c.cursor_column) << c.name;
  }
}

TEST(PutText, ScrollsBelowTheLastRowAndBeeps) {
  console::VirtualDevice dev;
  console::Session session(dev);
  // A colour is set before drawing so that the scroll can be seen to carry it along with the
  // glyph.
  console::set_foreground(12);
  console::put_line("top");
  console::move_cursor(25, 80);
  console::put_text("Z\a");  // the bottom-right cell scrolls the screen at once
  const auto& s = session.screen();
  // Z was written on row 25 and is read back on row 24: the whole screen moved up by one as soon
  // as the last cell was filled, without waiting for another character.
  EXPECT_EQ(s.cell(24, 80).glyph, 'Z');
  EXPECT_EQ(s.cell(24, 80).fg, 12);
  EXPECT_EQ(s.cell(1, 1).glyph, ' ');  // "top" scrolled away
  EXPECT_EQ(s.cursor_row(), 25);
  EXPECT_EQ(s.cursor_column(), 1);
  // The cast is needed because s is a const reference and taking the beeps changes the screen's
  // count. The cursor still at column 1 shows that the bell byte drew no glyph.
  EXPECT_EQ(const_cast<console::Screen&>(s).take_beeps(), 1);
}

// Setting the mode already in force must leave text and cursor alone, while a real change wipes
// both. The two halves run on one session, so the second starts from the text the first has kept.
TEST(ScreenMode, ChangeBlanksAndHomesButTheModeInForceChangesNothing) {
  console::VirtualDevice dev;
  console::Session session(dev);
  console::set_screen_mode(console::ScreenMode::Vga80x30);
  console::move_cursor(30, 5);
  console::put_text("keep");
  console::set_screen_mode(console::ScreenMode::Vga80x30);
  const auto& s = session.screen();
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(row_text(s, 30, 5, 8), "keep");
  // Four letters from column 5 leave the cursor at column 9; a mode call that homed it would give
  // 1.
  EXPECT_EQ(s.cursor_column(), 9);
  console::set_screen_mode(console::ScreenMode::Text80x25);
  EXPECT_EQ(s.rows(), 25);
  // Row 25 is the last row of the smaller mode, where the old bottom row would show up if the
  // change shifted the text instead of blanking it.
  EXPECT_EQ(row_text(s, 25, 5, 8), "    ");
  EXPECT_EQ(s.cursor_row(), 1);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST(ClearScreen, UsesTheCurrentBackground) {
  console::VirtualDevice dev;
  console::Session session(dev);
  console::put_text("x");
  // Set after the x is drawn, so the cells hold the old background until the clear. The check on
  // the far corner shows that cells never written to are filled as well.
  console::set_background(1);
  console::clear_screen();
  const auto& s = session.screen();
  EXPECT_EQ(s.cell(1, 1).glyph, ' ');
  EXPECT_EQ(s.cell(25, 80).bg, 1);
}

TEST(ReadLine, EditingAndLimit) {
  struct Case {
    const char* name;
    std::string keys;
    // The most characters that are stored; further ones are neither kept nor echoed, but Backspace
    // still works and makes room again.
    std::size_t limit;
    std::string text;
    std::string shown;  // row 1, columns 1-8
  };
  // With limit 4, "abcde", Backspace, "xy" runs like this: abcd is stored, e is refused, Backspace
  // drops d, x takes its place and y is refused, giving abcx. In the Ctrl-J case the echoed line
  // feed keeps the column, so b lands on row 2 and row 1 shows only the a.
  const Case cases[] = {
      {"Enter at once", "\r", 77, "", "        "},
      {"Backspace drops the last", "abc\x7f\r", 77, "ab", "ab      "},
      {"left arrow is Backspace", "abc\x1b[D\r", 77, "ab", "ab      "},
      {"Backspace on empty line", "\x7f\x7f" "a\r", 77, "a", "a       "},
      {"other keys without a character ignored", "a\x1b[A\x1bOPb\r", 77, "ab", "ab      "},
      {"limit", "abcdef\r", 4, "abcd", "abcd    "},
      {"Backspace at the limit then more", "abcde\x7fxy\r", 4, "abcx", "abcx    "},
      {"Ctrl-J is stored, its echo a line feed", "a\nb\r", 77, "a\nb", "a       "},
  };
  for (const Case& c : cases) {
    console::VirtualDevice dev;
    // Each script ends in Enter, which is what makes read_line return; the Enter itself is not
    // part of the text.
    dev.type(c.keys);
    console::Session session(dev);
    EXPECT_EQ(console::read_line(c.limit), c.text) << c.name;
    EXPECT_EQ(row_text(session.screen(), 1, 1, 8), c.shown) << c.name;
  }
}

// A letter typed on a UTF-8 terminal counts as the CP437 letters stored for
// it: a romanisation that does not fit is cut at the limit, as any typed
// text is. A combining mark that comes in a read of its own, after its
// letter was echoed, replaces the letter on the line and on the screen.
TEST(ReadLine, ClosestFormsCountTheirStoredLetters) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::size_t limit;
    std::string text;
    std::string shown;  // row 1, columns 1-8
  };
  const Case cases[] = {
      {"a romanisation within the limit", {"ab\u0416\r"}, 4, "abZh", "abZh    "},
      {"cut at the limit", {"ab\u0416\r"}, 3, "abZ", "abZ     "},
      {"a mark with its letter", {"xe\u0301\r"}, 77, "x\x82", "x\x82      "},
      {"a mark in a later read", {"xe", "\u0301\r"}, 77, "x\x82", "x\x82      "},
      {"a mark that changes a romanisation", {"x\u0438", "\u0306\r"}, 77, "xy", "xy      "},
  };
  for (const Case& c : cases) {
    console::VirtualDevice dev;
    for (const std::string& read : c.reads) dev.type(read);
    console::Session session(dev);
    EXPECT_EQ(console::read_line(c.limit), c.text) << c.name;
    EXPECT_EQ(row_text(session.screen(), 1, 1, 8), c.shown) << c.name;
  }
}

// An Escape, SO and SI are keys without a character: neither stored nor
// echoed, and the cursor stays behind the text. Each chunk is one read of
// the terminal, so the Escape at the end of the first one times out alone.
TEST(ReadLine, EscapeSoAndSiAreNeitherStoredNorEchoed) {
  console::VirtualDevice dev;
  dev.type("a\x1b");
  // Split in two literals because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  dev.type("\x0e" "b\x0f");
  dev.type("\x1b");
  dev.type("\r");
  console::Session session(dev);
  EXPECT_EQ(console::read_line(77), "ab");
  EXPECT_EQ(row_text(session.screen(), 1, 1, 8), "ab      ");
  // Two echoed letters from column 1 leave the cursor at 3; a glyph drawn for one of the silent
  // keys would push it further.
  EXPECT_EQ(session.screen().cursor_column(), 3);
}

TEST(ReadLine, EchoInCurrentColoursAndBackspaceBlankKeepsThem) {
  console::VirtualDevice dev;
  dev.type("ab\x7f\r");
  console::Session session(dev);
  console::move_cursor(8, 4);
  console::set_foreground(15);
  console::set_background(1);
  console::read_line(77);
  const auto& s = session.screen();
  EXPECT_EQ(s.cell(8, 4).glyph, 'a');
  EXPECT_EQ(s.cell(8, 4).fg, 15);
  // The b was echoed here and then erased. Backspace writes a blank in the current colours and
  // steps back onto it, so the background stays 1 and the cursor rests at column 5.
  EXPECT_EQ(s.cell(8, 5).glyph, ' ');
  EXPECT_EQ(s.cell(8, 5).bg, 1);
  EXPECT_EQ(s.cursor_column(), 5);
}

TEST(ReadNumber, EntriesAndThePendingKey) {
  struct Case {
    const char* name;
    std::string keys;
    // Empty when the key that ended the entry came before any digit, even if a sign had been
    // typed.
    std::optional<int> number;
    // The key that ended the number. It is not echoed but kept for the next read, so callers can
    // tell how the entry ended.
    Key pending;
    std::string echo;  // at the prompt, 8 cells
  };
  const Key enter{13, KeyName::Character};
  // Backspace does not edit a number: it ends it like any other key that is no digit, and stays
  // pending as code 8. Values too large stop at the limits of int while the echo goes on showing
  // the digits typed. The lowest int is written as -2147483647 - 1 because 2147483648 itself does
  // not fit an int.
  const Case cases[] = {
      {"3 Enter", "3\r", 3, enter, "3       "},
      {"blanks, Tab and Enter first are skipped", "  \t\r10\r", 10, enter, "10      "},
      {"plus sign", "+4\r", 4, enter, "+4      "},
      {"leading zeros", "007\r", 7, enter, "007     "},
      {"digit then Backspace", "1\x7f", 1, Key{8, KeyName::Character}, "1       "},
      {"negative", "-3\r", -3, enter, "-3      "},
      {"zero", "0\r", 0, enter, "0       "},
      {"twenty digits saturate", "99999999999999999999\r", 2147483647, enter, "99999999"},
      {"minus twenty digits", "-99999999999999999999\r", -2147483647 - 1, enter, "-9999999"},
      {"a letter first", "a", std::nullopt, Key{'a', KeyName::Character}, "        "},
      {"a sign alone", "-x", std::nullopt, Key{'x', KeyName::Character}, "-       "},
      {"an arrow ends it", "5\x1b[B", 5, Key{0, KeyName::Down}, "5       "},
  };
  for (const Case& c : cases) {
    console::VirtualDevice dev;
    dev.type(c.keys);
    console::Session session(dev);
    console::move_cursor(14, 49);
    EXPECT_EQ(console::read_number(), c.number) << c.name;
    EXPECT_EQ(row_text(session.screen(), 14, 49, 56), c.echo) << c.name;
    // Must come after read_number, which leaves the key behind; the poll hands it over without new
    // input.
    EXPECT_EQ(console::poll_key(), c.pending) << c.name;
  }
}

TEST(PendingKey, TakenFirstByEveryKindOfRead) {
  console::VirtualDevice dev;
  // read_number stops at x and keeps it. The next read has to return that x before the y of the
  // second chunk, or keys would change places.
  dev.type("7x");
  dev.type("yz\r");
  console::Session session(dev);
  EXPECT_EQ(console::read_number(), 7);
  EXPECT_EQ(console::read_key(), 'x');
  EXPECT_EQ(console::read_line(77), "yz");
}

TEST(Keys, PollNeverWaitsAndKeysStayQueuedThroughPauses) {
  console::VirtualDevice dev;
  dev.type_at(500, "ab");
  console::Session session(dev);
  // Nothing has arrived at time 0, so the poll returns empty, and the clock check after it shows
  // that it did not wait for the keys due at 500.
  EXPECT_EQ(console::poll_key(), std::nullopt);
  EXPECT_EQ(dev.clock(), 0);
  console::spin_pause(1000);
  EXPECT_EQ(dev.clock(), 1000);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(console::poll_key(), (Key{'a', KeyName::Character}));
  EXPECT_EQ(console::read_key(), 'b');
}

TEST(Keys, AnEscapeTypedDuringAPauseTimesOutBeforeTheNextKey) {
  console::VirtualDevice dev;
  dev.type_at(10'000, "\x1b");
  dev.type_at(50'000, "a");  // 40 ms later, still inside the pause
  console::Session session(dev);
  // The pause ends at 105 ms, long after both bytes came. Escape and a must still come out as two
  // keys, so the timeout has to be judged by when the bytes arrived; judged at the end of the
  // pause, they would look like one Alt key.
  console::pause_ms(105);
  EXPECT_EQ(console::poll_key(), (Key{0, KeyName::Escape}));
  EXPECT_EQ(console::poll_key(), (Key{'a', KeyName::Character}));
}

TEST(Keys, ReadKeyWaitsForTheNextTimedKey) {
  console::VirtualDevice dev;
  dev.type_at(12'345, "q");
  console::Session session(dev);
  EXPECT_EQ(console::read_key(), 'q');
  EXPECT_EQ(dev.clock(), 12'345);
}

TEST(Pauses, CountedByKindAndAdvanceTheClock) {
  // Makes one pause unit last 10 µs, so 795 units take 7,950 µs. Pauses in milliseconds do not
  // depend on it: 105 ms add 105,000 µs.
  console::VirtualDevice dev(10);
  console::Session session(dev);
  console::spin_pause(795);
  console::pause_ms(105);
  EXPECT_EQ(dev.clock(), 795 * 10 + 105'000);
  EXPECT_EQ(dev.total(console::PauseKind::Units), 795);
  EXPECT_EQ(dev.total(console::PauseKind::Milliseconds), 105);
  ASSERT_EQ(dev.pauses().size(), 2u);
  EXPECT_EQ(dev.pauses()[1].start, 7950);
}

// A device on which every frame takes 200 µs to draw, and waits end at
// their deadline.
class SlowDrawingDevice : public console::Device {
 public:
  static constexpr console::Micros kFrame = 200;
  void present() override { now_ += kFrame; }
  console::Micros now() override { return now_; }
  console::StopReason wait(console::WaitFor, std::optional<console::Micros> deadline, std::string&) override {
    if (deadline) now_ = std::max(now_, *deadline);
    return console::StopReason::None;
  }
  console::Micros pause_unit() const override { return 1; }
  bool stdout_is_console() const override { return true; }
  void write_stdout(std::string_view) override {}
  console::Micros now_ = 0;
};

TEST(Pauses, BackToBackPausesAddUpWithoutDriftAndNoneIsShort) {
  SlowDrawingDevice dev;
  console::Session session(dev);
  for (int i = 0; i < 1000; ++i) console::spin_pause(1000);
  // A thousand pauses of 1,000 µs plus one frame of 200 µs give 1,000,200 µs. If each pause
  // started counting only after its own frame, the total would grow by 200 µs a round.
  const console::Micros paced = SlowDrawingDevice::kFrame + 1000 * 1000;  // the first frame only
  EXPECT_EQ(dev.now_, paced);
  // A pause that starts at most a millisecond late (the work here and its
  // frame together) makes it up; one that starts later lasts its whole
  // length from its start, never less.
  constexpr console::Micros kFrame = SlowDrawingDevice::kFrame;
  struct Case {
    console::Micros late;        // work before the pause, its frame not counted
    console::Micros ends_after;  // from the end of the pause before
  };
  // The limit is 1,000 µs late with the frame included. Work of 800 plus a frame of 200 is exactly
  // 1,000 and is made up, so the pause ends after 5,000. Work of 801 makes 1,001, and the pause
  // then runs its full 5,000 from there, ending after 6,001.
  for (const Case& c : {Case{600, 5000}, Case{1000 - kFrame, 5000}, Case{1001 - kFrame, 1001 + 5000},
                        Case{45'000, 45'000 + kFrame + 5000}, Case{100'000, 100'000 + kFrame + 5000}}) {
    // The device is shared by the cases, so each one measures from the end of the pause before it.
    const console::Micros before = dev.now_;
    dev.now_ += c.late;
    console::spin_pause(5000);
    EXPECT_EQ(dev.now_ - before, c.ends_after) << "late by " << c.late;
  }
}

// A virtual device that also logs every wait: whether it had a deadline.
class LoggingDevice : public console::VirtualDevice {
 public:
  using VirtualDevice::VirtualDevice;
  console::StopReason wait(console::WaitFor what, std::optional<console::Micros> deadline,
                           std::string& input) override {
    waits.push_back({what, deadline, now()});
    return VirtualDevice::wait(what, deadline, input);
  }
  struct Wait {
    console::WaitFor what;
    std::optional<console::Micros> deadline;
    console::Micros at;
  };
  std::vector<Wait> waits;
};

// pause_until_key against the loop it stands for, on the same scripts: the
// same key, the same end, the same pauses; and no wait that ends before the
// key has come but for a lone Escape's timeout.
TEST(Pauses, PauseUntilKeyEndsWhereItsLoopWouldWithoutWakingMeanwhile) {
  struct Case {
    const char* what;
    std::vector<std::pair<console::Micros, std::string>> script;
    bool pending;  // a key left by read_number first
  };
  // With pauses of 6,000 µs the loop polls at 6,000, 12,000, 18,000 and so on. A key at 12,000 is
  // taken at that poll, one at 12,001 only at 18,000. The Escape at 5,990 is still undecided at
  // the first poll.
  const Case cases[] = {
      {"a key queued before", {{0, "q"}}, false},
      {"a key during the first pause", {{100, "q"}}, false},
      {"a key exactly at a poll", {{12'000, "q"}}, false},
      {"a key just after a poll", {{12'001, "q"}}, false},
      {"a key after many pauses", {{40'000, "q"}}, false},
      {"a cursor key", {{7'000, "\x1b[B"}}, false},
      {"a lone Escape across a poll", {{5'990, "\x1b"}}, false},
      {"two keys in one pause: the first", {{8'000, "ab"}}, false},
      {"the pending key first", {{9'000, "z"}}, true},
  };
  for (const Case& c : cases) {
    auto run = [&c](LoggingDevice& dev, bool loop) {
      for (const auto& [at, bytes] : c.script) dev.type_at(at, bytes);
      if (c.pending) dev.type("5x");
      console::Session session(dev);
      // Takes the 5 and leaves x pending, so a key is there before the first pause begins.
      if (c.pending) (void)console::read_number();
      const console::Micros start = dev.clock();
      std::optional<Key> key;
      if (loop) {
        // Pauses first and polls afterwards, so even a key that is already waiting costs one whole
        // pause. pause_until_key has to match that.
        do console::spin_pause(6000);
        while (!(key = console::poll_key()));
      } else {
        key = console::pause_until_key(6000);
      }
      return std::make_pair(*key, start);
    };
    // Two devices with the same script, so that clocks and pause records can be compared one to
    // one.
    LoggingDevice looped, blocking;
    const auto [want, from] = run(looped, true);
    const Key got = run(blocking, false).first;
    EXPECT_EQ(got, want) << c.what;
    EXPECT_EQ(blocking.clock(), looped.clock()) << c.what;
    EXPECT_EQ(blocking.pauses(), looped.pauses()) << c.what;
    // Before the key is there to take, no wait ends by itself but at a lone
    // Escape's timeout (where the key comes from); the loop's do.
    const auto& [first_at, first_bytes] = c.script.front();
    // When the key can first be taken: at the start if it is pending, otherwise on arrival, plus
    // the timeout if the bytes are a lone Escape. The cursor key's script also starts with ESC but
    // is complete at once, so the whole string is compared.
    const console::Micros key_at =
        c.pending ? from : first_at + (first_bytes == "\x1b" ? console::KeyDecoder::kEscapeTimeout : 0);
    auto early_wake_ups = [&](const LoggingDevice& dev) {
      return std::count_if(dev.waits.begin(), dev.waits.end(), [&](const LoggingDevice::Wait& w) {
        return w.at >= from && w.at < key_at && w.deadline && *w.deadline != key_at;
      });
    };
    EXPECT_EQ(early_wake_ups(blocking), 0) << c.what;
    // Shows that the counter can count at all: if the key comes after the first pause, the loop
    // must have woken at least once before it, at 6,000 µs for a key at 7,000.
    if (key_at > from + 6000) {
      EXPECT_GT(early_wake_ups(looped), 0) << c.what;
    }
  }
}

TEST(WriteStdout, OnTheTerminalItDrawsWithoutTouchingTheConsoleColours) {
  console::VirtualDevice dev;
  console::Session session(dev);
  console::set_foreground(13);
  console::write_stdout("ab\ncd");
  console::put_text("e");
  const auto& s = session.screen();
  EXPECT_EQ(row_text(s, 1, 1, 2), "ab");
  // Here a line feed also returns to column 1, unlike in put_text, so cd starts the row. The e
  // follows it at column 3 because both ways of writing share one cursor.
  EXPECT_EQ(row_text(s, 2, 1, 3), "cde");
  EXPECT_EQ(s.cell(2, 3).fg, 13);
}

TEST(WriteStdout, RedirectedItWritesTheBytesWithCrLf) {
  console::VirtualDevice dev;
  dev.redirect_stdout();
  console::Session session(dev);
  // Each line feed gains a CR, while a lone CR and the escape sequence pass through unchanged.
  console::write_stdout("a\nb\r\x1b[31m\n");
  EXPECT_EQ(dev.stdout_bytes(), "a\r\nb\r\x1b[31m\r\n");
  EXPECT_EQ(session.screen().cell(1, 1).glyph, ' ');
}

TEST(Stop, RunsTheCleanUpOnceThenEndsTheWait) {
  console::VirtualDevice dev;
  dev.stop_at(2'000, console::StopReason::Interrupt);
  console::Session session(dev);
  int cleanups = 0;
  console::on_stop([&] { ++cleanups; });
  console::spin_pause(1'000);
  try {
    console::spin_pause(5'000);
    FAIL() << "the pause should have been stopped";
  } catch (const console::Stopped& stopped) {
    EXPECT_EQ(stopped.reason, console::StopReason::Interrupt);
  }
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(dev.clock(), 2'000);
}

TEST(Session, ReadKeyWithNoScriptLeftIsAnError) {
  console::VirtualDevice dev;
  console::Session session(dev);
  EXPECT_THROW(console::read_key(), console::VirtualDevice::ScriptExhausted);
}

}  // namespace
