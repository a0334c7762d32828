// The robustness sweep: each whole program run many times on the virtual
// device with random key scripts (random lengths, every byte value, keys
// without a character, Escape, Backspace runs, Enter floods, keys at random
// virtual times, stops at random points), and the invariants checked after
// every run. The seed is printed; SWEEP_SEED=n replays a run of the sweep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "appgen_positions.h"
#include "appgen_test_support.h"
#include "console/virtual_device.h"
#include "reqgen/interview.h"
#include "reqgen/reqgen.h"
#include "reqgen_texts.h"

namespace {

using test_support::read_file;
using test_support::ScratchWorkingDir;
using console::Micros;

constexpr int kRuns = 400;

// The seed of this run of the sweep: SWEEP_SEED when it is set (a whole
// number), else a fixed one, so that every run of the suite is the same.
std::uint64_t sweep_seed() {
  static const std::uint64_t seed = [] {
    const char* s = std::getenv("SWEEP_SEED");
    if (s == nullptr || *s == '\0') return std::uint64_t{20261222};
    char* end = nullptr;
    const unsigned long long value = std::strtoull(s, &end, 10);
    if (*end != '\0') throw std::invalid_argument("SWEEP_SEED is not a whole number");
    return static_cast<std::uint64_t>(value);
  }();
  return seed;
}

// The sweep's one source of chance.
struct Dice {
  std::mt19937_64 random;
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
  bool chance(int percent) { return below(100) < percent; }
  Micros upto(Micros n) { return std::uniform_int_distribution<Micros>(0, n)(random); }
};

class Sweep : public ::testing::Test {
 protected:
  void SetUp() override {
    std::cout << "sweep seed " << sweep_seed() << " (replay with SWEEP_SEED=" << sweep_seed() << ")\n";
    dice_.random.seed(sweep_seed());
  }
  Dice dice_;
};

// One key a person can press, as the terminal sends it, and what a line
// editor does with it.
enum class Effect { Append, Drop, Ignore };
struct KeyPress {
  std::string bytes;
  Effect effect;
  std::string stored = {};  // the CP437 bytes appended, one key each
};

// A random key of every kind the decoder knows, and raw bytes that are no
// key at all (stray UTF-8 continuation bytes, bytes that never start one).
KeyPress random_key(Dice& dice) {
  auto pick = [&](int n) { return dice.below(n); };
  static const std::vector<KeyPress> named = {
      {"\x7f", Effect::Drop},        {"\x08", Effect::Drop},         {"\x1b[D", Effect::Drop},
      {"\x1bOD", Effect::Drop},      {"\x1b[A", Effect::Ignore},     {"\x1bOP", Effect::Ignore},
      {"\x1b[15~", Effect::Ignore},  {"\x1b[1~", Effect::Ignore},    {"\x1b[1;5C", Effect::Ignore},
      {"\x1bx", Effect::Ignore},
      // Characters CP437 lacks, in their closest forms: a euro sign, a
      // Cyrillic letter, a Chinese one.
      {"\xE2\x82\xAC", Effect::Append, "EUR"}, {"\xD0\xA9", Effect::Append, "Shch"},
      {"\xE4\xB8\xAD", Effect::Append, "\xFE"},
      {std::string(1, '\0'), Effect::Ignore},
      {"\xC3\xA9", Effect::Append, "\x82"},  {"\xE2\x96\x91", Effect::Append, "\xB0"},
      {"\t", Effect::Append, "\t"},  {"\n", Effect::Append, "\n"},   {"\x1b", Effect::Ignore},
  };
  switch (pick(6)) {
    case 0: case 1: case 2: {
      const char c = static_cast<char>(' ' + pick(95));
      return {std::string(1, c), Effect::Append, std::string(1, c)};
    }
    case 3: {
      // A control byte; 13 is Enter, 8 Backspace. Escape, SO and SI are no
      // characters: they would change the terminal that shows the file.
      char c = static_cast<char>(1 + pick(31));
      if (c == 13) c = 14;
      if (c == 8) return {std::string(1, c), Effect::Drop};
      if (c == 0x1B || c == 0x0E || c == 0x0F) return {std::string(1, c), Effect::Ignore};
      return {std::string(1, c), Effect::Append, std::string(1, c)};
    }
    case 4: {
      const int b = pick(2) ? 0x80 + pick(0x40) : 0xF8 + pick(8);
      return {std::string(1, static_cast<char>(b)), Effect::Ignore};
    }
    default: return named[static_cast<std::size_t>(pick(static_cast<int>(named.size())))];
  }
}

// Keys typed at increasing virtual times. A lone Escape is followed by a
// gap longer than the Escape timeout, or it would join the next key.
struct Script {
  std::vector<std::pair<Micros, std::string>> keys;
  Micros at = 0;
  void add(Dice& dice, const std::string& bytes) {
    const int gap = dice.below(4) == 0 ? 0 : dice.below(300'000);
    at += gap;
    keys.emplace_back(at, bytes);
    if (bytes == "\x1b") at += 40'000;
  }
};

// --- appgen -----------------------------------------------------------------

// One answer: random editing ended by Enter; returns the text a line editor
// of 77 characters keeps.
std::string type_answer(Dice& dice, Script& script) {
  std::string text;
  const int length = dice.chance(30) ? 0 : dice.below(dice.chance(10) ? 120 : 20);
  for (int i = 0; i < length; ++i) {
    KeyPress k = dice.chance(8) ? KeyPress{"\x7f", Effect::Drop} : random_key(dice);
    // An LF or NUL right after an Enter is that Enter's (CR LF, CR NUL).
    const bool after_enter = !script.keys.empty() && script.keys.back().second.ends_with('\r');
    if (after_enter && (k.bytes == "\n" || k.bytes == std::string(1, '\0'))) k.effect = Effect::Ignore;
    for (char c : k.stored) {
      if (k.effect == Effect::Append && text.size() < 77) text += c;
    }
    if (k.effect == Effect::Drop && !text.empty()) text.pop_back();
    script.add(dice, k.bytes);
  }
  script.add(dice, "\r");
  return text;
}

TEST_F(Sweep, AppgenFilesFollowTheirGrammarWhateverIsTyped) {
  const std::vector<std::string> rejects = {"0\r", "11\r", "-5\r", "99999999999999999999\r", "q", "\x1b[A", "+\r"};
  const std::vector<std::string> terminators = {"\r", " ", "x", "\x7f"};
  const console::StopReason stops[] = {console::StopReason::Interrupt, console::StopReason::Terminate,
                                      console::StopReason::HangUp};
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("appgen run " + std::to_string(run));
    ScratchWorkingDir dir;
    const auto& position = appgen_test::kPositions[static_cast<std::size_t>(dice_.below(10))];
    Script script;
    appgen_test::Application a;
    const std::vector<std::string> any_keys = {"a", " ", "\r", "\x1b[B", "\x1bOP", "\xC3\xA9"};
    script.add(dice_, any_keys[static_cast<std::size_t>(dice_.below(6))]);  // the intro
    const std::string handle = type_answer(dice_, script);
    for (auto& answer : a.personal) answer = type_answer(dice_, script);
    for (int r = dice_.below(4); r > 0; --r) script.add(dice_, rejects[static_cast<std::size_t>(dice_.below(7))]);
    script.add(dice_, std::string(position.menu, std::string(position.menu).size() - 1) +
                          terminators[static_cast<std::size_t>(dice_.below(4))]);
    a.answers.clear();
    for (std::size_t e = 0; e < position.entries.size(); ++e)
      a.answers.push_back(type_answer(dice_, script));
    for (auto& line : a.statement) line = type_answer(dice_, script);
    script.add(dice_, "z");  // the closing screen

    console::VirtualDevice dev;
    for (auto& [at, bytes] : script.keys) dev.type_at(at, bytes);
    const bool stop = dice_.chance(30);
    if (stop) dev.stop_at(dice_.upto(script.at), stops[dice_.below(3)]);
    bool ended = false, stopped = false;
    {
      console::Session session(dev);
      try {
        ended = appgen::run() == 0;
      } catch (const console::Stopped&) {
        stopped = true;
      }
    }
    ASSERT_TRUE(ended || (stop && stopped));
    const std::string expected = appgen_test::expected_file(a, handle, position);
    if (ended) {
      int apps = 0;
      for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(name.ends_with(std::string(position.code) + ".app")) << name;
        EXPECT_EQ(read_file(entry.path()), expected);
        ++apps;
      }
      EXPECT_EQ(apps, 1);
    } else if (std::filesystem::exists("VEXL.APP")) {
      const std::string file = read_file("VEXL.APP");
      EXPECT_EQ(file, expected.substr(0, file.size())) << "a stop leaves a prefix of the file";
    } else {  // stopped on the closing screen, after the rename
      int apps = 0;
      for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_TRUE(entry.path().filename().string().ends_with(std::string(position.code) + ".app"));
        EXPECT_EQ(read_file(entry.path()), expected);
        ++apps;
      }
      EXPECT_EQ(apps, 1);
    }
  }
}

// --- reqgen -----------------------------------------------------------------

std::size_t line_ends(const std::string& file) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) count += file.compare(i, 2, "\r\n") == 0 ? 1u : 0u;
  return count;
}

TEST_F(Sweep, ReqgenFilesHaveTwentyLinesWhateverIsTyped) {
  const console::StopReason stops[] = {console::StopReason::Interrupt, console::StopReason::Terminate,
                                      console::StopReason::HangUp};
  for (int run = 0; run < kRuns / 3; ++run) {
    SCOPED_TRACE("reqgen run " + std::to_string(run));
    ScratchWorkingDir dir;
    console::VirtualDevice dev;
    // Random keys over the whole run, then answers spaced far enough apart
    // that each one finds the editor waiting, and keys for the waits that
    // only poll.
    Script script;
    for (int i = dice_.below(400); i > 0; --i) {
      std::string bytes = random_key(dice_).bytes;
      if (dice_.chance(5)) bytes = std::string(static_cast<std::size_t>(1 + dice_.below(20)), '\r');
      script.add(dice_, bytes);
    }
    for (auto& [time, bytes] : script.keys) dev.type_at(time, bytes);
    const Micros at = script.at;
    for (int i = 0; i < 60; ++i) dev.type_at(at + 200'000 * (i + 1), dice_.chance(20) ? "\r" : "x\r");
    const bool stop = dice_.chance(30);
    const Micros end = at + 200'000 * 61;
    if (stop) dev.stop_at(dice_.upto(end), stops[dice_.below(3)]);
    int status = -1;
    reqgen::ProgramState state;
    bool stopped = false;
    {
      console::Session session(dev);
      try {
        status = reqgen::run_on(state);
      } catch (const console::Stopped&) {
        stopped = true;
      }
    }
    if (stopped) {
      ASSERT_TRUE(stop);
      // The file is written in one go between two waits: none, or all of it.
      if (std::filesystem::exists("vexLart.req")) {
        EXPECT_EQ(line_ends(read_file("vexLart.req")), 20u);
      }
      continue;
    }
    ASSERT_EQ(status, 0);
    const std::string file = read_file("vexLart.req");
    const auto& answers = state.request_answers;
    EXPECT_EQ(line_ends(file), 20u);
    EXPECT_TRUE(file.ends_with("\r\n"));
    EXPECT_EQ(file.find_first_of("\x1b\x0e\x0f"), std::string::npos);
    std::vector<std::string> given = {answers.handle, answers.board_name, answers.board_numbers,
                                      answers.board_sysops, answers.art_type};
    given.insert(given.end(), answers.comment_lines.begin(), answers.comment_lines.end());
    const std::string expected = reqgen_test::request_file(given);
    EXPECT_EQ(file, expected);
    for (const std::string* required :
         {&answers.handle, &answers.board_name, &answers.board_numbers, &answers.board_sysops, &answers.art_type})
      EXPECT_FALSE(required->empty());
    EXPECT_LE(answers.handle.size(), 44u);
    EXPECT_LE(answers.board_numbers.size(), 64u);
    EXPECT_LE(answers.comment_lines[0].size(), 56u);
    for (std::size_t k = 1; k < 10; ++k) EXPECT_LE(answers.comment_lines[k].size(), 74u);
  }
}

}  // namespace
