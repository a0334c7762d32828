// Whole runs of reqgen on the virtual device: the request file a scripted
// requester leaves, the chat screens at their two long pauses, the pacing
// of a whole run, and the closing screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/key_decoder.h"
#include "reqgen/closing_screen.h"
#include "reqgen/reqgen.h"
#include "reqgen_test_support.h"

namespace reqgen_test {
namespace {

using console::PauseKind;
using console::VirtualDevice;

class RequestRun : public test_support::InScratchDir {};

// A text of `n` characters that shows where it was cut.
std::string sample(std::size_t n, char first = 'a') {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(first + static_cast<char>(i % 26));
  return s;
}

// A whole run of a requester: the marquee's key pending from the start,
// the answers, and the closing screen's key right after the interview.
// Gives the exit status and the screen the program left.
struct Ended {
  int status;
  console::Screen screen;
};
Ended run_requester(VirtualDevice& dev, const std::vector<std::string>& answers = plain_answers()) {
  dev.type_at(0, "k");
  type_answers(dev, answers);
  dev.type_at(kInterviewEnd + 1, "k");
  console::Session session(dev);
  const int status = reqgen::run();
  return {status, session.screen()};
}

TEST_F(RequestRun, ScriptedRequesterLeavesTheseBytes) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  const std::string numbers = "(555) 555-0100 / (555) 555-0101 / (555) 555-0102 / 24h, 14400 bd";
  const std::string comment = "Ice-blue logo with \"VExL\" in the corner, block shading, no text at all, ok";
  ASSERT_EQ(numbers.size(), 64u);
  ASSERT_EQ(comment.size(), 74u);
  dev.type("\r");  // Enter on the empty handle line does nothing
  dev.type("Nigth\x7f\x7fht Owl\r");
  dev.type("Gr\xC3\xBCne H\xC3\xB6hle\r");  // typed as UTF-8, stored as CP437
  dev.type(numbers + "\r");
  dev.type("Zed & Mara\r");
  dev.type("ANSI \xE2\x96\x91 VGA\r");  // a light shade
  dev.type("Blue and grey\r");
  dev.type("\r");
  dev.type(comment + "XYZ\r");  // three keys past the limit are dropped
  for (int i = 0; i < 6; ++i) dev.type("\r");
  dev.type("The end\r");
  dev.type_at(kInterviewEnd + 1, "k");
  int status;
  {
    console::Session session(dev);
    status = reqgen::run();
  }
  EXPECT_EQ(status, 0);

  const std::string expected =
      line(std::string(22, ' ') + "Vexl Request 1.0" + std::string(20, ' ') + ".") + line("") +
      line(" Handle- " + std::string(5, ' ') + "Night Owl") +
      line(" Board requested for- " + std::string(6, ' ') + "Gr\x81ne H\x94hle") +
      line(" Board's number(s)- " + std::string(8, ' ') + numbers) +
      line(" Sysops of Board- " + std::string(10, ' ') + "Zed & Mara") +
      line(" Type of Art needed- " + std::string(7, ' ') + "ANSI \xB0 VGA") + line("") +
      line("Additional Comments") + line("") + line("Blue and grey") + line("") + line(comment) + line("") +
      line("") + line("") + line("") + line("") + line("") + line("The end");
  const std::string file = read_file("vexLart.req");
  EXPECT_EQ(file, expected);
  // 244 plus the answers.
  EXPECT_EQ(file.size(), 244u + 9 + 11 + 64 + 10 + 10 + 13 + 74 + 7);
  // The board numbers' line is 20 + 8 + 64 characters long.
  const auto line5 = file.find("\r\n Board's");
  EXPECT_EQ(file.find("\r\n", line5 + 2) - (line5 + 2), 92u);
}

TEST_F(RequestRun, ScreenBeforePageTwoShowsTheWholeFirstPage) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  const std::string handle = sample(44), board = sample(44, 'A'), numbers = sample(64), sysops = sample(59, 'A'),
                    art = sample(29);
  dev.type(handle + "++\r").type(board + "+\r").type(numbers + "+\r").type(sysops + "+\r").type(art + "+\r");
  for (int i = 0; i < 10; ++i) dev.type("\r");
  dev.type_at(kInterviewEnd + 1, "k");
  PauseSnapshot whole_first_page(6000);
  snapshot_at_pause(dev, whole_first_page);
  {
    console::Session session(dev);
    reqgen::run();
  }
  ASSERT_TRUE(whole_first_page.taken);
  const console::Screen& s = whole_first_page.screen;
  EXPECT_EQ(s.rows(), 25);
  expect_blank_row(s, 1);
  expect_row(s, 2, {{2, {{"Vellumcrast-", 15}}},
                    {14,
                     {{"Hey Man", 7},
                      {",", 13},
                      {" How are you", 7},
                      {"?", 13},
                      {" I just have to ask you a few questions", 7},
                      {",", 13}}}});
  expect_row(s, 3, {{2,
                     {{"and i", 7},
                      {"'", 13},
                      {"ll let ya run", 7},
                      {".", 13},
                      {" First off", 7},
                      {",", 13},
                      {" what", 7},
                      {"'", 13},
                      {"s your handle", 7},
                      {"?", 13}}},
                    {54, {{"Ok, umm... oh", 7}, {",", 13}, {" ok", 7}, {",", 13}}}});
  expect_row(s, 4, {{2, {{"What", 7}, {"'", 13}, {"s the name of the board", 7}, {"?", 13}}},
                    {32,
                     {{"Ok", 7},
                      {",", 13},
                      {" cool", 7},
                      {"... ", 13},
                      {"What are the board", 7},
                      {"'", 13},
                      {"s number", 7},
                      {"(", 5},
                      {"s", 7},
                      {")", 5},
                      {"?", 13}}}});
  expect_row(s, 5, {{2, {{"Ok", 7}, {",", 13}, {" Who are the SysOp", 7}, {"'", 13}, {"s of the system", 7}, {"?", 13}}},
                    {41, {{"Ok", 7}, {", ", 13}, {"What kind", 7}}},
                    {54, {{" of work do you need", 7}}}});
  expect_row(s, 6, {{2,
                     {{"done", 7},
                      {" (", 5},
                      {"VGA", 7},
                      {", ", 13},
                      {"ANSI", 7},
                      {", ", 13},
                      {"LIT", 7},
                      {")", 5},
                      {"?", 13}}},
                    {25, {{"Ok", 7}, {", ", 13}, {"next page", 7}, {".", 13}, {".", 5}, {".", 8}}}});
  for (int row = 7; row <= 12; ++row) expect_blank_row(s, row);
  expect_row(s, 13, divider_row(80));
  expect_blank_row(s, 14);
  expect_row(s, 15, {{2, {{"Applicant-", 15}}}, {14, {{handle, 7}}}});
  expect_row(s, 16, {{4, {{board, 7}}}});
  expect_row(s, 17, {{4, {{numbers, 7}}}});
  expect_row(s, 18, {{4, {{sysops, 7}}}});
  expect_row(s, 19, {{4, {{art, 7}}}});
  for (int row = 20; row <= 25; ++row) expect_blank_row(s, row);
  // The cursor stays visible behind the last dot of "Ok, next page...".
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 6);
  EXPECT_EQ(s.cursor_column(), 41);
}

TEST_F(RequestRun, ScreenAfterTheFarewellShowsTheWholeSecondPage) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  type_answers(dev, {"a\r", "b\r", "c\r", "d\r", "e\r"});
  const std::string first = sample(56);
  std::vector<std::string> comments;
  dev.type(first + "+\r");
  for (int k = 2; k <= 10; ++k) {
    comments.push_back(k % 3 == 0 ? std::string() : sample(k == 10 ? 74 : static_cast<std::size_t>(8 * k), 'A'));
    dev.type(comments.back() + (k == 10 ? "++\r" : "\r"));
  }
  dev.type_at(kInterviewEnd + 1, "k");
  PauseSnapshot whole_second_page(5000);
  snapshot_at_pause(dev, whole_second_page);
  {
    console::Session session(dev);
    reqgen::run();
  }
  ASSERT_TRUE(whole_second_page.taken);
  const console::Screen& s = whole_second_page.screen;
  expect_blank_row(s, 1);
  expect_row(s, 2, {{3, {{"Vellumcrast-", 15}}},
                    {17,
                     {{"Ok", 7},
                      {",", 13},
                      {" Almost finished", 7},
                      {".", 13},
                      {".", 5},
                      {".", 8},
                      {" :", 15},
                      {">", 13},
                      {",", 5},
                      {" Ok", 7},
                      {",", 13},
                      {" for this last part just tell", 7}}}});
  expect_row(s, 3,
             {{3, {{"me what you want the artwork to look like", 7}, {",", 13}, {" and any affils or writing you", 7}}}});
  expect_row(s, 4,
             {{3, {{"would like included and", 7}, {"/", 13}, {"or anything else you want to tell us or I left", 7}}}});
  expect_row(s, 5,
             {{3, {{"out or whatever", 7}, {".", 13}, {".", 5}, {".", 8}, {" you have 10 lines", 7}, {".", 13}}}});
  expect_row(s, 6,
             {{3, {{"Thanks for filling out my app", 7}, {".", 13}, {" Later man", 7}, {".", 13}, {".", 5}, {".", 8}}}});
  expect_row(s, 7, divider_row(79));
  expect_blank_row(s, 8);
  expect_row(s, 9, {{3, {{"Applicant-", 15}}}, {19, {{first, 7}}}});
  for (int k = 2; k <= 10; ++k) expect_row(s, 8 + k, {{3, {{comments[static_cast<std::size_t>(k - 2)], 7}}}});
  for (int row = 19; row <= 25; ++row) expect_blank_row(s, row);
  EXPECT_FALSE(s.cursor_visible());
}

// The pauses of a run, but for the typing steps and the title's steps.
std::vector<long> script_pauses(const VirtualDevice& dev) {
  std::vector<long> counts;
  for (const auto& p : dev.pauses())
    if (p.count != 795 && p.count != 250) counts.push_back(p.count);
  return counts;
}

long count_of(const VirtualDevice& dev, long count) {
  return static_cast<long>(std::count_if(dev.pauses().begin(), dev.pauses().end(), [count](const auto& p) { return p.count == count; }));
}

TEST_F(RequestRun, PacingWithNoKeyDuringTyping) {
  VirtualDevice dev;
  EXPECT_EQ(run_requester(dev).status, 0);
  EXPECT_EQ(count_of(dev, 250), 46);
  EXPECT_EQ(count_of(dev, 795), 597);
  EXPECT_EQ(script_pauses(dev), (std::vector<long>{9999, 495, 495, 495, 995, 6000, 495, 495, 5000, 1300, 6000}));
  EXPECT_EQ(dev.total(PauseKind::Units), kInterviewEnd + 6000);
  EXPECT_EQ(dev.clock(), kInterviewEnd + 6000);
}

TEST_F(RequestRun, KeysHeldDuringTypingSlowItAndReachNoAnswer) {
  VirtualDevice quiet;
  run_requester(quiet);
  const std::string quiet_file = read_file("vexLart.req");

  VirtualDevice dev;
  dev.type_at(0, "k");
  type_answers(dev, plain_answers());
  // A key held down through the first message, repeating every 300 units.
  int keys = 0;
  for (console::Micros t = 22'000; t < 30'000; t += 300, ++keys) dev.type_at(t, "z");
  // Two keys during the pause before page 2, taken by page 2's first step.
  dev.type_at(275'000, "zz");
  keys += 2;
  dev.type_at(kInterviewEnd + 100 * keys + 1, "k");
  {
    console::Session session(dev);
    EXPECT_EQ(reqgen::run(), 0);
  }
  EXPECT_EQ(count_of(dev, 100), keys);
  EXPECT_EQ(count_of(dev, 795), 597);
  EXPECT_EQ(dev.total(PauseKind::Units), kInterviewEnd + 100 * keys + 6000);
  EXPECT_EQ(read_file("vexLart.req"), quiet_file);
}

// "Ok, next page..." is the one message typed with the cursor visible: it
// runs along behind the text. Each typing step's pause shows the cursor
// just behind the character typed: the leading blank behind the kind of
// art ("ANSI", columns 4 to 7), then row 6 from column 26 to 41.
TEST_F(RequestRun, OnlyMessageTenIsTypedWithTheCursorVisible) {
  VirtualDevice dev;
  std::vector<std::pair<int, int>> visible_at;
  int typing_frames = 0;
  dev.on_frame([&](const console::Screen& s, console::Micros now) {
    const auto& p = dev.pauses();
    if (p.empty() || p.back().start != now || p.back().count != 795) return;
    ++typing_frames;
    if (s.cursor_visible()) visible_at.emplace_back(s.cursor_row(), s.cursor_column());
  });
  run_requester(dev);
  EXPECT_EQ(typing_frames, 597);
  std::vector<std::pair<int, int>> expected = {{19, 9}};
  for (int c = 26; c <= 41; ++c) expected.emplace_back(6, c);
  EXPECT_EQ(visible_at, expected);
}

TEST_F(RequestRun, ClosingScreenWithItsOverprints) {
  VirtualDevice dev;
  const Ended end = run_requester(dev);
  ASSERT_EQ(end.status, 0);
  const console::Screen& s = end.screen;
  EXPECT_EQ(s.mode(), console::ScreenMode::Text80x25);
  expect_blank_row(s, 1);
  expect_row(s, 2, {{4,
                     {{"R", 8},
                      {"e", 7},
                      {"name Vexlart.Req to YOURHANDLE.req and zip it along with any oth", 15},
                      {"e", 7},
                      {"r", 8}}}});
  expect_row(s, 3, {{4,
                     {{"S", 8},
                      {"t", 7},
                      {"uff that you want us to see, such as a picture of what you want ", 15},
                      {"t", 7},
                      {"o", 8}}}});
  expect_row(s, 4, {{4,
                     {{"d", 8},
                      {"r", 7},
                      {"awn, or whatever. Upload the zip to either Ashgrove (555) 555-01", 15},
                      {"3", 7},
                      {"7", 8}}}});
  expect_row(s, 5, {{4,
                     {{"o", 8},
                      {"r", 7},
                      {" Nullpit (555) 555-0194 and we'll get back to you soon as possib", 15},
                      {"l", 7},
                      {"e", 8}}}});
  expect_row(s, 6, {{3, {{std::string(71, '\xC4'), 8}}}});
  expect_row(s, 7, {{24, {{"VE", 15}, {"x", 9}, {"l-Storming yer way!", 15}}}});
  for (int row = 8; row <= 25; ++row) expect_blank_row(s, row);
  EXPECT_EQ(s.cursor_row(), 8);
  EXPECT_EQ(s.cursor_column(), 1);
}

// The shading follows each row's own first two and last two non-blank
// characters, wherever the upload boards' lengths put them; blanks of
// either kind (0x20, 0xFF) are passed over.
TEST(EdgeColumns, FollowTheRowsNonBlankCharacters) {
  struct Case {
    std::string text;
    int start_column;
    int first, second, second_to_last, last;
  };
  const Case cases[] = {
      {"   or Longboard (555) 555-0100 and we'll get back to you soon as possible  ", 1, 4, 5, 72, 73},
      {"drawn, or whatever. Upload the zip to either Bo (555) 555-0100", 4, 4, 5, 64, 65},
      {"a b", 10, 10, 12, 10, 12},
      {" \xFFx y z\xFF ", 1, 3, 5, 5, 7},
  };
  for (const Case& c : cases) {
    const reqgen::EdgeColumns e = reqgen::edge_columns(c.text, c.start_column);
    EXPECT_EQ(e.first, c.first) << c.text;
    EXPECT_EQ(e.second, c.second) << c.text;
    EXPECT_EQ(e.second_to_last, c.second_to_last) << c.text;
    EXPECT_EQ(e.last, c.last) << c.text;
  }
}

TEST_F(RequestRun, KeysTypedWhileTheFileIsWrittenDoNotEndTheClosingWait) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  type_answers(dev, plain_answers());
  dev.type_at(kInterviewEnd - 1, "q");       // dropped after the file is written
  dev.type_at(kInterviewEnd + 7000, "\x1b[B");  // a cursor key ends the wait
  {
    console::Session session(dev);
    EXPECT_EQ(reqgen::run(), 0);
  }
  const auto& p = dev.pauses();
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[p.size() - 4].count, 1300);
  EXPECT_EQ(p[p.size() - 3].count, 100);
  EXPECT_EQ(p[p.size() - 2].count, 6000);
  EXPECT_EQ(p[p.size() - 1].count, 6000);
  EXPECT_EQ(dev.clock(), kInterviewEnd + 100 + 12'000);
}

TEST_F(RequestRun, AnExistingLongerFileIsReplacedWhole) {
  {
    std::ofstream old("vexLart.req", std::ios::binary);
    old << std::string(5000, 'O');
  }
  VirtualDevice dev;
  EXPECT_EQ(run_requester(dev).status, 0);
  const std::string file = read_file("vexLart.req");
  EXPECT_EQ(file.size(), 244u + 3 + 7 + 8 + 3 + 4);
  EXPECT_EQ(file.find('O'), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 4), "\r\n\r\n");
}

TEST_F(RequestRun, RunsAgainFromFreshState) {
  for (const char* handle : {"First\r", "Second\r"}) {
    VirtualDevice dev;
    std::vector<std::string> answers = plain_answers();
    answers[0] = handle;
    ASSERT_EQ(run_requester(dev, answers).status, 0);
    EXPECT_EQ(dev.clock(), kInterviewEnd + 6000);
  }
  EXPECT_NE(read_file("vexLart.req").find(" Handle-      Second\r\n"), std::string::npos);
}

// What a requester types for the handle, and the bytes the file then holds.
// No key puts ESC, SO or SI into the file, since a file shown on a terminal
// must not change what that terminal does; the other control bytes are
// stored as typed. In the editor these keys are keys without a character
// like the cursor keys: each takes the cell it is typed in and stores
// nothing. Each chunk is one read of the terminal, made when the editor
// waits, so an Escape alone in its chunk is the Escape key itself.
TEST_F(RequestRun, TypedKeysGiveTheseHandleBytes) {
  struct Case {
    const char* what;
    std::string after_marquee_key;   // typed with the key that ends the marquee
    std::vector<std::string> typed;  // the handle's chunks, Enter last
    std::string handle;              // as the file holds it
  };
  const std::string k43 = sample(43);
  const std::string k44 = sample(44);
  const std::vector<Case> cases = {
      {"a lone Escape, then text", "", {"\x1b", "ab\r"}, "ab"},
      {"an Escape as the 44th character takes the last cell", "", {k43, "\x1b", "yz\r"}, k43},
      {"an Escape on a full line changes nothing", "", {k44, "\x1b", "\x7f" "z\r"}, k43 + "z"},
      {"an Escape on an empty required line, then Enter", "", {"\x1b", "\r", "ab\r"}, "ab"},
      {"an Escape, a pause, then the rest of an OSC", "", {"\x1b", "]0;pwned\x07\r"}, "]0;pwned\x07"},
      {"an Escape held into the pauses of the title reaches no answer", "\x1b", {"ab\r"}, "ab"},
      {"a pasted OSC: Alt plus ], then its text", "", {"\x1b]0;pwned\x07\r"}, "0;pwned\x07"},
      {"a pasted clipboard write", "", {"\x1b]52;c;aGk=\x07\r"}, "52;c;aGk=\x07"},
      {"pasted CSI colours are used up whole", "", {"\x1b[31mred\x1b[0m\r"}, "red"},
      {"a pasted key remap ends at its first final byte", "", {"\x1b[13;\"dir\"p\r"}, "ir\"p"},
      {"Ctrl-J is stored", "", {"a\nb\r"}, "a\nb"},
      {"Ctrl-A and Ctrl-G are stored", "", {"\x01\x07\r"}, "\x01\x07"},
      {"SO and SI are not", "", {"a\x0e" "b\x0f" "c\r"}, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualDevice dev;
    dev.type_at(0, "k" + c.after_marquee_key);
    for (const std::string& chunk : c.typed) dev.type(chunk);
    const std::vector<std::string> answers = plain_answers();
    type_answers(dev, std::vector<std::string>(answers.begin() + 1, answers.end()));
    // Long after the interview, however long the Escapes held it up.
    dev.type_at(kInterviewEnd + 10'000'000, "k");
    {
      console::Session session(dev);
      ASSERT_EQ(reqgen::run(), 0);
    }
    EXPECT_EQ(read_file("vexLart.req"), request_with_handle(c.handle));
  }
}

// The closing screen's wait ends on any key, a lone Escape too: at the
// first look at the keyboard after the Escape has timed out.
TEST_F(RequestRun, ALoneEscapeEndsTheClosingWait) {
  VirtualDevice dev;
  dev.type_at(0, "k");
  type_answers(dev, plain_answers());
  dev.type_at(kInterviewEnd + 7000, "\x1b");
  dev.type_at(kInterviewEnd + 10'000'000, "k");  // in case the Escape did not end it
  {
    console::Session session(dev);
    EXPECT_EQ(reqgen::run(), 0);
  }
  // The looks come every 6,000 units after the short delay of 100.
  const console::Micros timed_out = kInterviewEnd + 7000 + console::KeyDecoder::kEscapeTimeout;
  EXPECT_GE(dev.clock(), timed_out);
  EXPECT_LT(dev.clock(), timed_out + 6000);
}

}  // namespace
}  // namespace reqgen_test
