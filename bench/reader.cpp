// The benchmarks' reader: timestamps, watchers, frame counting.
#include "reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace bench {

using Clock = std::chrono::steady_clock;

// The members are initialised in the order the class declares them, so start_ is read before pty_
// is constructed. Moving start_ below pty_ would leave the spawn out of every time.
Reader::Reader(const e2e::Options& options)
    : start_(Clock::now()), pty_(options), trace_(std::getenv("BENCH_TRACE") != nullptr) {}

double Reader::now_ms() const {
  return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
}

// Called from the predicates handed to wait_for, and harmless to repeat: without new bytes it
// returns at once. Bytes that came in since the last call form one chunk with one time.
void Reader::note_chunks() {
  const std::string& bytes = pty_.bytes_received();
  const std::size_t seen = chunks_.empty() ? 0 : chunks_.back().bytes_so_far;
  if (bytes.size() == seen) return;  // nothing new: the screen is as it was
  const double at = now_ms();
  chunks_.push_back({at, bytes.size()});
  // Count the frame ends in the new bytes (a marker may straddle two chunks).
  std::size_t from = scanned_ >= frame_end.size() ? scanned_ - (frame_end.size() - 1) : 0;
  // The search starts 7 bytes before the old end, enough to catch a split 8-byte marker but too
  // few to hold one already counted. With 100 bytes scanned it starts at 93, and a marker at 95,
  // ending at 103, is found.
  for (std::size_t p; (p = bytes.find(frame_end, from)) != std::string::npos; from = p + frame_end.size()) {
    if (p + frame_end.size() <= scanned_) continue;
    ++frames_completed_;
    if (!first_frame_ms_) first_frame_ms_ = at;
  }
  scanned_ = bytes.size();
  if (trace_) std::fprintf(stderr, "%10.3f ms  %8zu bytes  %5zu frames\n", at, bytes.size(), frames_completed_);
  // Conditions see the screen after the whole chunk, so a state that comes and goes within one
  // chunk goes unnoticed. A condition must not call watch(), nor a hook on_chunk(), as either
  // would grow the vector being walked.
  for (auto& w : watchers_)
    if (!w.at && w.cond()) w.at = at;
  for (auto& hook : hooks_) hook(at);
}

void Reader::wait_until(std::string_view what, const std::function<bool()>& cond, int timeout_ms) {
  const bool held = pty_.wait_for(
      [&] {
        // The chunk is recorded first, so that a condition on the frame count or a watcher sees
        // the current values.
        note_chunks();
        return cond();
      },
      timeout_ms);
  if (!held)
    throw BenchError("timed out waiting for " + std::string(what) + "; the screen:\n" + pty_.screen_text());
}

// Running out of time is not an error here, unlike in wait_until. The predicate stays false so
// that each wait lasts its 10 ms slice. Before any output, silence is counted from time 0.
void Reader::wait_quiet(int quiet_ms, int timeout_ms) {
  const double end = now_ms() + timeout_ms;
  while (now_ms() < end) {
    pty_.wait_for([&] {
      note_chunks();
      return false;
    }, 10);
    const double last = chunks_.empty() ? 0.0 : chunks_.back().at_ms;
    if (now_ms() - last >= quiet_ms) return;
  }
}

e2e::ExitStatus Reader::wait_exit(int timeout_ms) {
  const double end = now_ms() + timeout_ms;
  // Read while it runs, so that every chunk keeps its own time.
  while (pty_.running() && now_ms() < end) {
    pty_.wait_for([&] {
      note_chunks();
      return false;
    }, 5);
  }
  // Taken before the remaining output is drained, so the 100 ms of quiet below do not count as the
  // program's run time.
  exit_ms_ = now_ms();
  // What it wrote last may still be on its way through the terminal.
  wait_quiet(100, static_cast<int>(std::max(0.0, end - now_ms())));
  // All the waits share one deadline: if 9950 of 10000 ms are gone, 50 remain, and a passed
  // deadline gives 0.
  const auto left = static_cast<int>(std::max(0.0, end - now_ms()));
  auto status = pty_.wait_exit(left);
  note_chunks();
  return status;
}

// The condition is first tried at the next chunk, not now, so register before the state can
// appear. Numbers stay valid because watchers are not removed.
std::size_t Reader::watch(std::function<bool()> cond) {
  watchers_.push_back({std::move(cond), std::nullopt});
  return watchers_.size() - 1;
}

// Chunk totals strictly increase, which the binary search needs. With totals of 100 and 250, byte
// 101 has the second chunk's time; a count beyond the output gets the last chunk's.
double Reader::arrival_ms(std::size_t bytes) const {
  const auto it = std::lower_bound(chunks_.begin(), chunks_.end(), bytes,
                                   [](const Chunk& c, std::size_t b) { return c.bytes_so_far < b; });
  return it == chunks_.end() ? last_chunk_ms() : it->at_ms;
}

void Reader::type(std::string_view text) {
  for (const char c : text) {
    // Noted before sending, or a fast echo could be missed. Each byte is one key and must move the
    // cursor, otherwise the wait ends in a BenchError after 5 seconds.
    const e2e::Position before = pty_.cursor();
    pty_.send(std::string_view(&c, 1));
    wait_until("the echo of a typed key", [&] { return pty_.cursor() != before; }, 5000);
  }
}

// Output should be quiet on entry, as bytes still arriving from earlier would be charged to the
// first key.
void Reader::type_measured(std::string_view text, std::vector<std::size_t>& costs) {
  for (const char c : text) {
    const std::size_t bytes = pty_.bytes_received().size();
    type(std::string_view(&c, 1));
    wait_quiet(30, 2000);
    costs.push_back(pty_.bytes_received().size() - bytes);
  }
}

namespace {

// The child's CPU time in ns and its context switches (voluntary and not).
std::pair<double, long> cpu_and_switches(pid_t pid) {
  double ns = 0;
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  sched >> ns;
  long switches = 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The text matches both the voluntary and the nonvoluntary line, and the two are summed: 12 and
  // 3 give 15.
  for (std::string line; std::getline(status, line);)
    if (line.find("ctxt_switches:") != std::string::npos) switches += std::atol(line.c_str() + line.find(':') + 1);
  return {ns, switches};
}

}  // namespace

IdleState Reader::idle_for(std::string name, int ms) {
  // The program settles into its wait first: the switch that blocks it
  // there is not a wake-up.
  wait_quiet(50, 1000);
  const auto [ns0, switches0] = cpu_and_switches(pty_.pid());
  const double t0 = now_ms();
  pty_.wait_for([&] {
    note_chunks();
    return false;
  }, ms);
  const auto [ns1, switches1] = cpu_and_switches(pty_.pid());
  return IdleState{std::move(name), now_ms() - t0, (ns1 - ns0) / 1e6, switches1 - switches0};
}

// Ask while the program runs: once it has ended, its status has no such line and the result is 0.
long Reader::peak_rss_kb() const {
  std::ifstream status("/proc/" + std::to_string(pty_.pid()) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

bool is_white(const e2e::Cell& cell) {
  return cell.fg_index == 15 || (cell.fg_index < 0 && cell.fg.r >= 0xF0 && cell.fg.g >= 0xF0 && cell.fg.b >= 0xF0);
}

// A palette index decides by itself; the RGB test serves cells with a negative index. There 0x55
// in all three parts passes, while 0xAA is too light.
bool is_dark_grey(const e2e::Cell& cell) {
  return cell.fg_index == 8 || (cell.fg_index < 0 && cell.fg.r == cell.fg.g && cell.fg.g == cell.fg.b &&
                                cell.fg.r >= 0x40 && cell.fg.r <= 0x90);
}

bool shows(const e2e::PtyProcess& pty, int row, int column, char32_t glyph) {
  return pty.cell(row, column).glyph == glyph;
}

bool cursor_at(const e2e::PtyProcess& pty, int row, int column) {
  return pty.cursor() == e2e::Position{row, column};
}

}  // namespace bench
