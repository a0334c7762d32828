// What the appgen tests share: a fresh working directory for each case,
// whole runs of appgen on the virtual device, and (in appgen_texts.h) the
// texts a person sees and the file holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "appgen/appgen.h"
#include "appgen/screen_file.h"
#include "console/console.h"
#include "console/device.h"
#include "console/screen.h"
#include "console/virtual_device.h"
#include "appgen_texts.h"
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

// What a run left behind.
struct Outcome {
  std::optional<int> status;   // set when run() returned
  bool script_exhausted = false;  // it waited for a key that never came
  std::optional<console::StopReason> stopped;  // the stop that ended it
  console::Screen screen;      // the model at the end
  std::vector<console::Screen> frames;  // the screen at each pause (each reveal frame)
  std::vector<console::VirtualDevice::Pause> pauses;
  std::string stdout_bytes;
  console::Micros clock = 0;
  std::string watched_file_in_last_frame;  // RunOptions::watched_file, as the last wait found it
};

struct RunOptions {
  bool redirect_stdout = false;
  std::optional<std::pair<console::Micros, console::StopReason>> stop;  // at, reason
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
      outcome.stopped = stop.reason;
    }
    outcome.screen = session.screen();
  }
  outcome.pauses = dev.pauses();
  outcome.stdout_bytes = dev.stdout_bytes();
  outcome.clock = dev.clock();
  return outcome;
}

}  // namespace appgen_test
