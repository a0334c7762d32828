// The benchmarks' reader: one program in a pseudo-terminal (the end-to-end
// harness), every chunk of its output timestamped as it arrives, and
// watchers that note when the emulated screen first shows a state.
//
// Times are milliseconds since just before the program was spawned, taken
// right after a chunk was read and fed to the terminal emulator: the moment a
// person would first see it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pty_harness.h"

namespace bench {

// A benchmark that could not go on: a screen never came, a program failed.
struct BenchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The frame markers of synchronized output (DEC private mode 2026).
inline constexpr std::string_view frame_start = "\x1b[?2026h";
inline constexpr std::string_view frame_end = "\x1b[?2026l";

// A state in which the program waits for a key with nothing typed: what it
// used meanwhile.
struct IdleState {
  std::string name;
  double wall_ms = 0;
  double cpu_ms = 0;
  long wake_ups = 0;
};

class Reader {
 public:
  explicit Reader(const e2e::Options& options);

  e2e::PtyProcess& pty() { return pty_; }
  const e2e::PtyProcess& pty() const { return pty_; }

  // Milliseconds since the spawn.
  double now_ms() const;

  // Reads until `cond` holds; a BenchError naming `what` (with the screen)
  // when it has not after `timeout_ms`.
  void wait_until(std::string_view what, const std::function<bool()>& cond, int timeout_ms);
  // Reads until nothing has arrived for `quiet_ms` (at most `timeout_ms`).
  void wait_quiet(int quiet_ms, int timeout_ms);
  // Reads until the program has ended and its output is read; returns its status.
  e2e::ExitStatus wait_exit(int timeout_ms);
  // The time the program was seen to have ended (after wait_exit).
  double exit_ms() const { return exit_ms_; }

  // A watcher: the first time `cond` holds after a chunk, its time is kept.
  // Returns the watcher's number for seen_at().
  std::size_t watch(std::function<bool()> cond);
  std::optional<double> seen_at(std::size_t watcher) const { return watchers_[watcher].at; }
  // Called after every chunk with its time (for states that come and go).
  void on_chunk(std::function<void(double)> hook) { hooks_.push_back(std::move(hook)); }

  // Frames completed so far (ends of synchronized output seen).
  std::size_t frames_completed() const { return frames_completed_; }
  // The time of the first completed frame, if any.
  std::optional<double> first_frame_ms() const { return first_frame_ms_; }
  // The time by which the first `bytes` bytes of output had arrived.
  double arrival_ms(std::size_t bytes) const;
  // The time of the last chunk.
  double last_chunk_ms() const { return chunks_.empty() ? 0.0 : chunks_.back().at_ms; }

  // The child's peak resident memory so far (VmHWM of /proc/<pid>/status),
  // in kB; 0 when it cannot be read. Only this counts the program alone: the
  // rusage high-water mark of a forked child also holds the pages it shared
  // with the bench before exec.
  long peak_rss_kb() const;

  // Types `text` one key at a time, each after the echo of the one before
  // (the cursor moved), as a quick typist would.
  void type(std::string_view text);
  // As type(), but each key's echo is also let settle (nothing more comes
  // for a while), and the bytes the program wrote for it are appended to
  // `costs`, one figure a key.
  void type_measured(std::string_view text, std::vector<std::size_t>& costs);

  // What the program used while it waited for `ms` with nothing typed: its
  // CPU time (from /proc/<pid>/schedstat) and its wake-ups (context
  // switches, from /proc/<pid>/status).
  IdleState idle_for(std::string name, int ms);

 private:
  struct Chunk {
    double at_ms;
    std::size_t bytes_so_far;
  };
  struct Watcher {
    std::function<bool()> cond;
    std::optional<double> at;
  };
  // Runs after every read: the chunk's time, frame count, watchers, hooks.
  void note_chunks();

  std::chrono::steady_clock::time_point start_;
  e2e::PtyProcess pty_;
  bool trace_;  // BENCH_TRACE set: every chunk to standard error
  std::vector<Chunk> chunks_;
  std::vector<Watcher> watchers_;
  std::vector<std::function<void(double)>> hooks_;
  std::size_t frames_completed_ = 0;
  std::size_t scanned_ = 0;
  std::optional<double> first_frame_ms_;
  double exit_ms_ = 0.0;
};

// Helpers for screen states.
bool is_white(const e2e::Cell& cell);
bool is_dark_grey(const e2e::Cell& cell);
bool shows(const e2e::PtyProcess& pty, int row, int column, char32_t glyph);
bool cursor_at(const e2e::PtyProcess& pty, int row, int column);

}  // namespace bench
