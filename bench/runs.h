// Whole scripted runs of the two programs in a pseudo-terminal, and the
// shorter runs the other figures need. Each run answers every question as a
// quick typist would: a key at a time, each after the echo of the one before,
// an answer only once its field is ready.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader.h"

namespace bench {

// A stretch of a program that waits for no key, timed from the terminal side
// against its nominal length.
struct Stretch {
  std::string name;
  double nominal_ms = 0;
  double measured_ms = 0;
  // The largest distance of any step inside the stretch from its nominal
  // place, counted from the stretch's start: what drift would show as.
  double worst_step_ms = 0;
  int steps = 0;
  // The rate of the whole stretch against nominal, from a least-squares line
  // through every step: jitter at either end counts for little here.
  double fitted_rate_error_percent = 0;
  double error_percent() const { return nominal_ms > 0 ? (measured_ms - nominal_ms) / nominal_ms * 100.0 : 0; }
};

// Builds a stretch from its steps: (nominal time, measured time) pairs, both
// in ms and on any origin, in order; the first is the start, the last the end.
Stretch make_stretch(std::string name, const std::vector<std::pair<double, double>>& steps);

struct ProgramRun {
  double wall_ms = 0;          // spawn to the end seen
  double cpu_ms = 0;           // user + system time of the child
  long peak_rss_kb = 0;        // peak resident memory of the child (VmHWM, just before its end)
  std::optional<double> first_frame_ms;
  std::string output;          // every byte written to the terminal
  int rows = 25, cols = 80;
  std::vector<Stretch> stretches;
  // Bytes written for each typed character and each Backspace of an answer
  // typed with every echo let settle.
  std::vector<std::size_t> typed_bytes, backspace_bytes;
  // reqgen: each step of the persona's typing seen at the terminal (the
  // hidden cursor one column on), its time since the step before, its
  // nominal length and its bytes. The nominal length is a typing step
  // (reqgen::kTypingStepPause), or the pause between two messages that go on
  // along one row (reqgen::kBetweenMessagesPause) where the step is nearer
  // that.
  std::vector<double> persona_steps_ms, persona_nominal_ms;
  std::vector<std::size_t> persona_step_bytes;
  std::vector<IdleState> idle;
};

double cpu_ms(const rusage& usage);

// Types `text` into the field the cursor stands in, two letters too many,
// then two Backspaces, every echo let settle: the bytes of each typed
// character and of each Backspace go to `run`. The Enter is the caller's.
void type_measured_answer(Reader& r, std::string_view text, ProgramRun& run);

// reqgen from start to end: title, marquee for one sweep, the whole
// interview, the closing screen. `unit_us` is the binary's pause unit. With
// `failing_file` the request file cannot be created (a directory of its name
// is in the way): the run ends with the failure report and its key instead.
ProgramRun run_reqgen(const std::string& binary, double unit_us, const std::string& work_dir,
                      bool failing_file = false);

// appgen from start to end with the given art files in `work_dir`.
ProgramRun run_appgen(const std::string& binary, const std::string& work_dir);

// Shows a screen file: appgen started in `work_dir` (holding intro.ans),
// read until its first frame showing the intro has arrived; or `cat` of the
// file read to its end. Times in ms from spawn.
struct ScreenFileRun {
  double shown_ms = 0;
  double cpu_ms = 0;
  long peak_rss_kb = 0;
  std::size_t bytes = 0;
};
// `emulate` false: the reader keeps the bytes but feeds no terminal
// emulator, which times the program alone.
ScreenFileRun show_with_appgen(const std::string& binary, const std::string& work_dir, bool emulate = true);
ScreenFileRun show_with_cat(const std::string& file, bool emulate = true);

// Spawn to the first complete frame (appgen, reqgen) or first byte (a peer).
double time_to_first_frame(const std::vector<std::string>& argv, const std::string& work_dir, int rows);
double time_to_first_byte(const std::vector<std::string>& argv, const std::string& work_dir);
// The peak resident memory of `cat` waiting for its input: the peer for memory.
long cat_peak_rss_kb();

}  // namespace bench
