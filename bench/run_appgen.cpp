// A whole scripted appgen run, with its three five-frame reveals timed from
// the terminal side (each from the form's first frame to the echo of a key
// typed before the reveal began); the screen-file and start-up runs; and the
// stretch arithmetic shared with reqgen.
#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "appgen/forms.h"
#include "console/vocabulary.h"
#include "frames.h"
#include "reader.h"
#include "runs.h"

namespace bench {
namespace {

constexpr double reveal_ms = 5 * 105;

// The personal information form: answer rows, all from column 31.
struct Field {
  int row, column;
  std::string_view text;
};
constexpr std::array<Field, 19> personal_fields{{
    {4, 31, "Zed, Zandra"},
    {5, 31, "Zandra Vellum"},
    {6, 31, "555-0101"},
    {7, 31, "555-0102"},
    {8, 31, "19"},
    {9, 31, "12 Quire Lane"},
    {10, 31, "Folio, NA 00000"},
    {11, 31, "4"},
    {12, 31, "486DX2/66"},
    {13, 31, "540 MB"},
    {14, 31, "14400"},
    {16, 31, "none"},
    {17, 31, "none"},
    {19, 31, "Mirrowen"},
    {20, 31, "Quillon"},
    {21, 31, ""},
    {23, 31, "The Vellum Vault"},
    {24, 31, ""},
    {25, 31, "end"},
}};
// The RiP questionnaire after its first entry, then the statement bars.
constexpr std::array<Field, 5> rip_fields{{
    {4, 47, "10"},
    {6, 5, "clean lines, bold colour"},
    {8, 5, "patience"},
    {10, 5, "original"},
    {11, 40, "7"},
}};
constexpr std::array<Field, 5> statement{{
    {8, 4, "I have drawn for boards since the first modem I owned."},
    {9, 4, "I would like to learn from the group."},
    {10, 4, ""},
    {11, 4, "Thanks."},
    {12, 4, "Z"},
}};

bool header_is(const e2e::PtyProcess& p, std::string_view text) { return p.row_text(1) == text; }

void fill(Reader& r, const Field& f) {
  auto& pty = r.pty();
  r.wait_until("the field at row " + std::to_string(f.row) + ", column " + std::to_string(f.column),
               [&] { return cursor_at(pty, f.row, f.column); }, 10000);
  r.type(f.text);
}

// The palette index a terminal shows for a console colour: DOS order to ANSI
// order, the bright ones 8 higher.
int ansi_index(int colour) { return console::kDosAnsiOrder[static_cast<std::size_t>(colour & 7)] + (colour & 8); }

// A reveal: its five frames, told by the colour of one label cell, and the
// echo of a key typed before it began at (row, column).
struct RevealWatch {
  std::vector<std::pair<double, std::size_t>> steps;  // nominal ms, watcher
};
RevealWatch watch_reveal(Reader& r, std::string_view header, const std::array<console::Colour, 5>& frame_colours, int label_row,
                         int label_column, int row, int column, char32_t glyph) {
  auto& pty = r.pty();
  const std::string h(header);
  RevealWatch w;
  for (int k = 0; k < 5; ++k) {
    const int index = ansi_index(frame_colours[static_cast<std::size_t>(k)]);
    w.steps.emplace_back(k * 105.0, r.watch([&pty, h, index, label_row, label_column] {
      return header_is(pty, h) && pty.cell(label_row, label_column).fg_index == index;
    }));
  }
  w.steps.emplace_back(reveal_ms,
                       r.watch([&pty, h, row, column, glyph] { return header_is(pty, h) && shows(pty, row, column, glyph); }));
  return w;
}

bool echoed(const Reader& r, const RevealWatch& w) { return r.seen_at(w.steps.back().second).has_value(); }

void add_reveal(ProgramRun& run, const Reader& r, const RevealWatch& w, std::string name) {
  std::vector<std::pair<double, double>> steps;
  for (const auto& [ms, watcher] : w.steps)
    if (const auto at = r.seen_at(watcher)) steps.emplace_back(ms, *at);
  // Without the first frame or the echo there is no stretch to time.
  if (!r.seen_at(w.steps.front().second) || !echoed(r, w)) return;
  run.stretches.push_back(make_stretch(std::move(name), steps));
}

}  // namespace

double cpu_ms(const rusage& u) {
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

void type_measured_answer(Reader& r, std::string_view text, ProgramRun& run) {
  r.type_measured(std::string(text) + "xx", run.typed_bytes);
  r.type_measured("\x7f\x7f", run.backspace_bytes);
}

Stretch make_stretch(std::string name, const std::vector<std::pair<double, double>>& steps) {
  Stretch s;
  s.name = std::move(name);
  if (steps.size() < 2) return s;
  const auto& [n0, t0] = steps.front();
  s.nominal_ms = steps.back().first - n0;
  s.measured_ms = steps.back().second - t0;
  s.steps = static_cast<int>(steps.size()) - 1;
  double mean_n = 0, mean_t = 0;
  for (const auto& [n, t] : steps) {
    s.worst_step_ms = std::max(s.worst_step_ms, std::abs((t - t0) - (n - n0)));
    mean_n += n;
    mean_t += t;
  }
  mean_n /= static_cast<double>(steps.size());
  mean_t /= static_cast<double>(steps.size());
  double sxy = 0, sxx = 0;
  for (const auto& [n, t] : steps) {
    sxy += (n - mean_n) * (t - mean_t);
    sxx += (n - mean_n) * (n - mean_n);
  }
  s.fitted_rate_error_percent = sxx > 0 ? (sxy / sxx - 1.0) * 100.0 : 0;
  return s;
}

ProgramRun run_appgen(const std::string& binary, const std::string& work_dir) {
  e2e::Options o;
  o.argv = {binary};
  o.cwd = work_dir;
  Reader r(o);
  auto& pty = r.pty();

  // Each reveal's frames by a label's colour: "Present Handle", the menu's
  // first item, the first question.
  const auto personal = watch_reveal(r, "PERSONAL INFORMATION:", appgen::kRedFrames, 3, 4, 3, 31, U'A');
  const auto menu = watch_reveal(r, "MATRICULATION:", appgen::kBlueFrames, 3, 2, 14, 49, U'3');
  const auto rip = watch_reveal(r, "RiP INFORMATION:", appgen::kRedFrames, 3, 1, 3, 28, U'P');

  // The intro, then its key and the handle's first letter at once.
  r.wait_until("the intro screen", [&] { return r.frames_completed() > 0; }, 10000);
  r.wait_quiet(200, 5000);
  pty.send("\rA");
  r.wait_until("the handle's first letter", [&] { return echoed(r, personal); }, 10000);
  r.type("b c");
  pty.send("\r");
  ProgramRun run;
  // The first field after the handle: idle a while, then typed with every
  // echo let settle.
  {
    const Field& f = personal_fields.front();
    r.wait_until("the first personal field", [&] { return cursor_at(pty, f.row, f.column); }, 10000);
    run.idle.push_back(r.idle_for("appgen field, waiting for a key", 1000));
    type_measured_answer(r, f.text, run);
    pty.send("\r");
  }
  for (const Field& f : std::span(personal_fields).subspan(1)) {
    fill(r, f);
    // The last field's Enter comes with the menu choice, typed ahead.
    pty.send(&f == &personal_fields.back() ? "\r3" : "\r");
  }
  r.wait_until("the menu choice", [&] { return echoed(r, menu); }, 10000);
  pty.send("\rP");
  r.wait_until("the first RiP answer", [&] { return echoed(r, rip); }, 10000);
  r.type("abloDraw");
  pty.send("\r");
  for (const Field& f : rip_fields) {
    fill(r, f);
    pty.send("\r");
  }
  for (const Field& f : statement) {
    fill(r, f);
    pty.send("\r");
  }
  r.wait_until("the closing screen", [&] { return !header_is(pty, "PERSONAL STATEMENT:"); }, 10000);
  r.wait_quiet(300, 10000);
  const long peak_rss = r.peak_rss_kb();
  run.idle.push_back(r.idle_for("appgen closing screen, waiting for its key", 1000));
  pty.send(" ");
  const auto status = r.wait_exit(10000);
  if (!status.exited) throw BenchError("appgen ended with " + status.describe());

  run.wall_ms = r.exit_ms();
  run.cpu_ms = cpu_ms(pty.usage());
  run.peak_rss_kb = peak_rss;
  run.first_frame_ms = r.first_frame_ms();
  run.output = pty.bytes_received();
  add_reveal(run, r, personal, "appgen personal information reveal");
  add_reveal(run, r, menu, "appgen position menu reveal");
  add_reveal(run, r, rip, "appgen RiP questionnaire reveal");
  return run;
}

ScreenFileRun show_with_appgen(const std::string& binary, const std::string& work_dir, bool emulate) {
  e2e::Options o;
  o.argv = {binary};
  o.cwd = work_dir;
  o.emulate = emulate;
  Reader r(o);
  r.wait_until("the intro screen", [&] { return r.frames_completed() > 0; }, 120000);
  r.wait_quiet(300, 120000);
  const std::string output = r.pty().bytes_received();
  const FrameReport frames = replay_frames(output, 25, 80);
  const Frame* shown = frames.first_showing_final();
  ScreenFileRun run;
  run.shown_ms = shown ? r.arrival_ms(shown->end) : r.last_chunk_ms();
  run.bytes = shown ? shown->end : output.size();
  run.peak_rss_kb = r.peak_rss_kb();
  r.pty().kill(SIGTERM);
  r.wait_exit(10000);
  run.cpu_ms = cpu_ms(r.pty().usage());
  return run;
}

ScreenFileRun show_with_cat(const std::string& file, bool emulate) {
  e2e::Options o;
  o.argv = {"/bin/cat", file};
  o.emulate = emulate;
  Reader r(o);
  const auto status = r.wait_exit(120000);
  if (!status.exited_with(0)) throw BenchError("cat ended with " + status.describe());
  ScreenFileRun run;
  run.shown_ms = r.last_chunk_ms();
  run.bytes = r.pty().bytes_received().size();
  run.cpu_ms = cpu_ms(r.pty().usage());
  return run;
}

double time_to_first_frame(const std::vector<std::string>& argv, const std::string& work_dir, int rows) {
  e2e::Options o;
  o.argv = argv;
  o.cwd = work_dir;
  o.rows = rows;
  Reader r(o);
  r.wait_until("the first frame of " + argv.front(), [&] { return r.frames_completed() > 0; }, 10000);
  const double at = *r.first_frame_ms();
  r.pty().kill(SIGTERM);
  r.wait_exit(10000);
  return at;
}

double time_to_first_byte(const std::vector<std::string>& argv, const std::string& work_dir) {
  e2e::Options o;
  o.argv = argv;
  o.cwd = work_dir;
  Reader r(o);
  r.wait_until("the first byte of " + argv.front(), [&] { return !r.pty().bytes_received().empty(); }, 10000);
  const double at = r.arrival_ms(1);
  r.wait_exit(10000);
  return at;
}

long cat_peak_rss_kb() {
  e2e::Options o;
  o.argv = {"/bin/cat"};
  Reader r(o);
  // A line through it shows that cat itself runs, not the forked bench.
  r.pty().send("x\n");
  r.wait_until("cat's copy of a line", [&] {
    const std::string& b = r.pty().bytes_received();
    return std::count(b.begin(), b.end(), 'x') >= 2;
  }, 10000);
  const long kb = r.peak_rss_kb();
  r.pty().send("\x04");
  r.wait_exit(10000);
  return kb;
}

}  // namespace bench
