// What the appgen tests share: a fresh working directory for each case,
// whole runs of appgen on the virtual device, and the texts a person sees
// and the file holds, written out here independently of the program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appgen/appgen.h"
#include "console/console.h"
#include "console/device.h"
#include "console/screen.h"
#include "console/virtual_device.h"
#include "scratch_dir.h"

namespace appgen_test {

using test_support::directory_names;
using test_support::read_file;
using test_support::ScratchWorkingDir;
using test_support::write_file;

// Each test starts in a directory of its own.
class AppgenTest : public test_support::InScratchDir {};

// The glyphs of `length` cells from row, column.
inline std::string cells_text(const console::Screen& screen, int row, int column, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(screen.cell(row, column + static_cast<int>(i)).glyph);
  return text;
}

// The whole row, trailing blanks removed.
inline std::string row_text(const console::Screen& screen, int row) {
  std::string text = cells_text(screen, row, 1, 80);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Whether every cell of a text's span has this foreground (and background).
inline bool span_in_colour(const console::Screen& screen, int row, int column, std::size_t length, int fg,
                           int bg = 0) {
  for (std::size_t i = 0; i < length; ++i) {
    const console::Cell& cell = screen.cell(row, column + static_cast<int>(i));
    if (cell.fg != fg || cell.bg != bg) return false;
  }
  return true;
}

inline std::vector<std::string> numbered(const std::string& stem, int count) {
  std::vector<std::string> texts;
  for (int i = 1; i <= count; ++i) texts.push_back(stem + std::to_string(i));
  return texts;
}

// LF as the application file stores it.
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// The personal information form as a person sees it, and the file labels.
struct PersonalRowText {
  int row;
  const char* screen_label;
  const char* file_label;  // the handle's includes its colon and blanks
};
inline const std::vector<PersonalRowText> kPersonalRows = {
    {3, "   Present Handle (NO ANSi):", "   Present Handle:  "},
    {4, "           Previous Handles:", " Previous Handles"},
    {5, "                  Real Name:", "        Real Name"},
    {6, "               Voice Number:", "     Voice Number"},
    {7, "                Data Number:", "      Data Number"},
    {8, "                        Age:", "              Age"},
    {9, "             Street Address:", "   Street Address"},
    {10, "           City, State, ZIP:", " City, State, ZIP"},
    {11, "               Years BBSing:", "     Years BBSing"},
    {12, "              Computer Type:", "    Computer Type"},
    {13, "            Hard Drive Size:", "  Hard Drive Size"},
    {14, "                Modem Speed:", "      Modem Speed"},
    {16, "             Present Affils:", "   Present Affils"},
    {17, "                Past Affils:", "      Past Affils"},
    {19, "          User Reference #1:", "User Reference #1"},
    {20, "          User Reference #2:", "User Reference #2"},
    {21, "          User Reference #3:", "User Reference #3"},
    {23, "            BBS/Sysop/AC #1:", "  BBS/Sysop/AC #1"},
    {24, "            BBS/Sysop/AC #2:", "  BBS/Sysop/AC #2"},
    {25, "            BBS/Sysop/AC #3:", "  BBS/Sysop/AC #3"},
};

inline const std::string kCreditLines =
    "appgen - VExL membership application generator, by the VExL developers\r\nRevision 2026-12-22";

// What a person types for one whole application, one chunk per answer.
struct Application {
  std::string intro_key = " ";
  std::vector<std::string> handle_keys{"Ab c\r"};
  std::vector<std::string> personal = numbered("p", 19);
  std::string menu = "3\r";
  std::vector<std::string> answers = numbered("q", 6);  // as many as the position has
  std::vector<std::string> statement = numbered("s", 5);
  std::string close_key = " ";

  std::vector<std::string> keys() const {
    std::vector<std::string> chunks{intro_key};
    chunks.insert(chunks.end(), handle_keys.begin(), handle_keys.end());
    for (const auto& a : personal) chunks.push_back(a + "\r");
    chunks.push_back(menu);
    for (const auto& a : answers) chunks.push_back(a + "\r");
    for (const auto& s : statement) chunks.push_back(s + "\r");
    chunks.push_back(close_key);
    return chunks;
  }
};

// What a run left behind.
struct Outcome {
  std::optional<int> status;   // set when run() returned
  bool script_exhausted = false;  // it waited for a key that never came
  std::optional<int> stopped;  // the signal that stopped it
  console::Screen screen;      // the model at the end
  std::vector<console::Screen> frames;  // the screen at each pause (each reveal frame)
  std::vector<console::VirtualDevice::Pause> pauses;
  std::string stdout_bytes;
  console::Micros clock = 0;
  std::string watched_file_in_last_frame;  // RunOptions::watched_file, as the last wait found it
};

struct RunOptions {
  bool redirect_stdout = false;
  std::optional<std::pair<console::Micros, int>> stop;  // at, signal
  std::vector<std::pair<console::Micros, std::string>> typed_at{};  // more keys at given times
  // A file read at every frame, so that a test sees it as it was while the
  // program waited (not after the run's state has gone).
  const char* watched_file = nullptr;
};

constexpr console::Micros kSecond = 1'000'000;

// Runs appgen once; the chunks arrive one second apart, the first at 1 s,
// each read of the terminal by itself.
inline Outcome run_appgen(const std::vector<std::string>& chunks, const RunOptions& options = {}) {
  Outcome outcome;
  console::VirtualDevice dev;
  if (options.redirect_stdout) dev.redirect_stdout();
  console::Micros at = kSecond;
  for (const auto& chunk : chunks) {
    dev.type_at(at, chunk);
    at += kSecond;
  }
  for (const auto& [when, bytes] : options.typed_at) dev.type_at(when, bytes);
  if (options.stop) dev.stop_at(options.stop->first, options.stop->second);
  std::size_t pauses_seen = 0;
  dev.on_frame([&](const console::Screen& screen, console::Micros) {
    if (options.watched_file != nullptr) outcome.watched_file_in_last_frame = read_file(options.watched_file);
    if (dev.pauses().size() > pauses_seen) {
      pauses_seen = dev.pauses().size();
      outcome.frames.push_back(screen);
    }
  });
  {
    console::Session session(dev);
    try {
      outcome.status = appgen::run();
    } catch (const console::VirtualDevice::ScriptExhausted&) {
      outcome.script_exhausted = true;
    } catch (const console::Stopped& stop) {
      outcome.stopped = stop.signal;
    }
    outcome.screen = session.screen();
  }
  outcome.pauses = dev.pauses();
  outcome.stdout_bytes = dev.stdout_bytes();
  outcome.clock = dev.clock();
  return outcome;
}

}  // namespace appgen_test
