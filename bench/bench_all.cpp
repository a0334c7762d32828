// bench_all: runs every benchmark of appgen and reqgen once, side by side,
// and prints one table of figures with the machine it ran on.
//
//   bench_all [--short-unit] [--repeat N] [--appgen PATH] [--reqgen PATH]
//
// --short-unit  times reqgen built with a pause unit of REQGEN_SHORT_UNIT_US
//               instead of the default one (a run of some 10 seconds instead
//               of a minute and a half; the figures are for that build).
// --repeat N    runs of each screen-file and start-up measurement (default 7);
//               the table gives their median.
// --appgen PATH, --reqgen PATH
//               time other builds of the programs (an older checkout's, to
//               compare); reqgen's pause unit is taken to be the default one.
//
// The figures:
// 1. CPU while waiting: a whole scripted run, the child's user + system time
//    (its rusage after wait) over the wall time; and each state that waits
//    for a key alone: CPU time and wake-ups while nothing is typed.
// 2. Pacing: stretches that wait for no key, timed as their output arrives at
//    the terminal, against their nominal length; every step of the
//    persona's typing against its nominal length.
// 3. Bytes to the terminal: for a typed character, a Backspace and a step of
//    the persona's typing; over a whole run, bytes per changed cell.
// 4. A 1 MB screen file shown by appgen against `cat` of it, both to a
//    pseudo-terminal, read raw and read through a terminal emulator.
// 5. Start-up (spawn to first frame) against `cat` (spawn to first byte) and,
//    where it is installed, dialog (spawn to first byte of a message box),
//    peak resident memory, stripped size.
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frames.h"
#include "reader.h"
#include "runs.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// ---- The table ----

class Table {
 public:
  void section(std::string title) { rows_.push_back({std::move(title)}); }
  void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void print(std::ostream& out) const {
    std::vector<std::size_t> width;
    for (const auto& r : rows_)
      if (r.size() > 1)
        for (std::size_t i = 0; i < r.size(); ++i) {
          if (width.size() <= i) width.resize(i + 1, 0);
          width[i] = std::max(width[i], r[i].size());
        }
    for (const auto& r : rows_) {
      if (r.size() == 1) {
        out << "\n" << r[0] << "\n";
        continue;
      }
      std::string line;
      for (std::size_t i = 0; i < r.size(); ++i) {
        std::string cell = r[i];
        if (i + 1 < r.size()) cell.resize(width[i] + 2, ' ');
        line += cell;
      }
      out << "  " << line << "\n";
    }
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}
std::string signed_fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%+.*f", decimals, v);
  return buf;
}
std::string count(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string s;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- The machine ----

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  return "unknown";
}

std::string machine() {
  utsname u{};
  uname(&u);
  std::ostringstream s;
  s << "Machine: " << sysconf(_SC_NPROCESSORS_ONLN) << " CPUs (nproc), " << cpu_model() << ", " << u.sysname << " "
    << u.release << " " << u.machine;
  return s.str();
}

using test_support::read_file;
using test_support::write_file;

// The large screen file: the ANSI art of the tests (else the program's own),
// each cut at its first 0x1A, repeated to at least 1 MiB.
std::string large_screen_file() {
  std::vector<fs::path> files;
  for (const char* dir : {ANSI_DATA_DIR, ART_DIR}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      auto ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (e.is_regular_file() && ext == ".ans") files.push_back(e.path());
    }
    if (!files.empty()) break;
  }
  std::sort(files.begin(), files.end());
  std::string one;
  for (const auto& f : files) {
    std::string text = read_file(f);
    text = text.substr(0, text.find('\x1a'));
    one += text;
  }
  if (one.empty()) throw bench::BenchError("no ANSI art found for the screen-file benchmark");
  std::string all;
  while (all.size() < (1u << 20)) all += one;
  return all;
}

std::size_t stripped_size(const std::string& binary, const fs::path& dir) {
  const fs::path out = dir / (fs::path(binary).filename().string() + ".stripped");
  const std::string cmd = "strip -o '" + out.string() + "' '" + binary + "'";
  if (std::system(cmd.c_str()) != 0) return 0;
  return static_cast<std::size_t>(fs::file_size(out));
}

// ---- The figures ----

void cpu_rows(Table& t, const std::string& name, const bench::ProgramRun& run, bool goal) {
  t.row({name, fixed(run.cpu_ms, 1) + " ms CPU", fixed(run.wall_ms / 1000.0, 2) + " s wall",
         fixed(run.cpu_ms / run.wall_ms * 100.0, 3) + " %", goal ? "< 0.5 %" : "(for comparison)"});
}

void pacing_rows(Table& t, const bench::ProgramRun& run) {
  for (const auto& s : run.stretches)
    t.row({s.name, fixed(s.measured_ms, 1) + " ms", fixed(s.nominal_ms, 1) + " ms nominal",
           signed_fixed(s.error_percent(), 3) + " %",
           "< 0.5 %; fitted rate " + signed_fixed(s.fitted_rate_error_percent, 3) + " % over " + std::to_string(s.steps) +
               " steps, worst step " + fixed(s.worst_step_ms, 1) + " ms off"});
}

void idle_rows(Table& t, const bench::ProgramRun& run) {
  for (const auto& i : run.idle)
    t.row({i.name, fixed(i.cpu_ms, 3) + " ms CPU", fixed(i.wall_ms / 1000.0, 2) + " s wall",
           std::to_string(i.wake_ups) + " wake-ups", "goal: none while nothing is typed"});
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

void persona_rows(Table& t, const bench::ProgramRun& run) {
  std::map<double, std::vector<double>> by_nominal;
  for (std::size_t i = 0; i < run.persona_steps_ms.size(); ++i)
    by_nominal[run.persona_nominal_ms[i]].push_back(run.persona_steps_ms[i]);
  for (auto it = by_nominal.rbegin(); it != by_nominal.rend(); ++it) {
    const auto& [nominal, steps] = *it;
    double worst = 0;
    for (double ms : steps)
      if (std::abs(ms - nominal) > std::abs(worst)) worst = ms - nominal;
    const auto [shortest, longest] = std::minmax_element(steps.begin(), steps.end());
    t.row({it == by_nominal.rbegin() ? "reqgen persona typing, every step seen" : "  and the pauses between messages on one row",
           fixed(mean(steps), 3) + " ms mean", fixed(nominal, 2) + " ms nominal",
           "worst step " + signed_fixed(worst, 2) + " ms",
           "goal: every step within 1 ms; " + std::to_string(steps.size()) + " steps, shortest " + fixed(*shortest, 2) +
               " ms, longest " + fixed(*longest, 2) + " ms"});
  }
}

std::string median_and_max(std::vector<std::size_t> v) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  return fixed(static_cast<double>(v[v.size() / 2]), 0) + " median, " + std::to_string(v.back()) + " max";
}

void bytes_rows(Table& t, const std::string& name, const bench::ProgramRun& run) {
  t.row({name + ", a typed character", median_and_max(run.typed_bytes) + " bytes",
         std::to_string(run.typed_bytes.size()) + " keys", "", "goal: 1"});
  t.row({name + ", a Backspace", median_and_max(run.backspace_bytes) + " bytes",
         std::to_string(run.backspace_bytes.size()) + " keys", "", "goal: at most 4"});
  if (!run.persona_step_bytes.empty())
    t.row({name + ", a step of the persona's typing", median_and_max(run.persona_step_bytes) + " bytes",
           std::to_string(run.persona_step_bytes.size()) + " steps", "", "goal: at most 3 + a colour change"});
  const bench::FrameReport r = bench::replay_frames(run.output, run.rows, run.cols);
  t.row({name + ", whole run", count(r.total_bytes) + " bytes", count(r.frame_starts) + " synchronized frames",
         fixed(r.bytes_per_changed_cell(), 2) + " bytes/changed cell",
         count(static_cast<std::size_t>(r.changed_cells)) + " cells changed"});
  if (const auto* big = r.largest())
    t.row({name + ", largest frame", count(big->bytes()) + " bytes", std::to_string(big->changed_cells) + " cells changed",
           fixed(static_cast<double>(big->bytes()) / std::max(1, big->changed_cells), 2) + " bytes/cell", "a few kB"});
}

}  // namespace

int main(int argc, char** argv) {
  bool short_unit = false;
  int repeat = 7;
  std::string appgen = APPGEN_BIN, reqgen_given;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--short-unit") {
      short_unit = true;
    } else if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--appgen" && i + 1 < argc) {
      appgen = argv[++i];
    } else if (a == "--reqgen" && i + 1 < argc) {
      reqgen_given = argv[++i];
    } else {
      std::cerr << "usage: bench_all [--short-unit] [--repeat N] [--appgen PATH] [--reqgen PATH]\n";
      return 2;
    }
  }
  const std::string reqgen = !reqgen_given.empty() ? reqgen_given : short_unit ? REQGEN_SHORT_BIN : REQGEN_BIN;
  // The failure report's run: the short-unit build, or the one given.
  const std::string reqgen_failing = !reqgen_given.empty() ? reqgen_given : REQGEN_SHORT_BIN;
  const double failing_unit_us = !reqgen_given.empty() ? REQGEN_UNIT_US : REQGEN_SHORT_UNIT_US;
  const double unit_us = short_unit ? REQGEN_SHORT_UNIT_US : REQGEN_UNIT_US;

  const test_support::ScratchDir scratch("vexl-bench");
  const fs::path& tmp = scratch.path();
  int status = 0;
  try {
    const fs::path art = tmp / "art", req = tmp / "req", big = tmp / "big";
    for (const auto& d : {art, req, big}) fs::create_directory(d);
    for (const char* name : {"intro.ans", "close.ans"}) fs::copy_file(fs::path(ART_DIR) / name, art / name);
    write_file(big / "intro.ans", large_screen_file());
    const auto big_size = static_cast<std::size_t>(fs::file_size(big / "intro.ans"));
    const fs::path failing = tmp / "failing";
    fs::create_directory(failing);

    std::cerr << "reqgen, a whole scripted run at " << unit_us << " us a unit"
              << (short_unit ? "" : " (about a minute and a half)") << "...\n";
    const bench::ProgramRun req_run = bench::run_reqgen(reqgen, unit_us, req.string());
    std::cerr << "reqgen, a whole scripted run to its failure report at " << failing_unit_us << " us a unit...\n";
    const bench::ProgramRun failing_run = bench::run_reqgen(reqgen_failing, failing_unit_us, failing.string(), true);
    std::cerr << "appgen, a whole scripted run...\n";
    const bench::ProgramRun app_run = bench::run_appgen(appgen, art.string());

    std::cerr << "screen file and start-up, " << repeat << " runs each...\n";
    std::vector<double> app_show, cat_show, app_show_raw, cat_show_raw, app_show_cpu, app_start, req_start, cat_start,
        dialog_start;
    // dialog, the usual full-screen shell tool, as a second peer for the
    // start-up, where it is installed.
    const bool have_dialog = fs::exists("/usr/bin/dialog");
    long app_show_rss = 0;
    const long cat_rss = bench::cat_peak_rss_kb();
    std::size_t app_show_bytes = 0, cat_bytes = 0;
    for (int i = 0; i < repeat; ++i) {
      const auto a = bench::show_with_appgen(appgen, big.string());
      const auto c = bench::show_with_cat((big / "intro.ans").string());
      app_show_raw.push_back(bench::show_with_appgen(appgen, big.string(), false).shown_ms);
      cat_show_raw.push_back(bench::show_with_cat((big / "intro.ans").string(), false).shown_ms);
      app_show.push_back(a.shown_ms);
      app_show_cpu.push_back(a.cpu_ms);
      cat_show.push_back(c.shown_ms);
      app_show_rss = std::max(app_show_rss, a.peak_rss_kb);
      app_show_bytes = a.bytes;
      cat_bytes = c.bytes;
      app_start.push_back(bench::time_to_first_frame({appgen}, art.string(), 25));
      req_start.push_back(bench::time_to_first_frame({reqgen}, req.string(), 30));
      cat_start.push_back(bench::time_to_first_byte({"/bin/cat", (art / "intro.ans").string()}, art.string()));
      if (have_dialog)
        dialog_start.push_back(bench::time_to_first_byte({"/usr/bin/dialog", "--msgbox", "VExL", "5", "20"}, art.string()));
    }

    Table t;
    t.section("1. CPU while waiting (child's user + system time over wall time)");
    cpu_rows(t, "reqgen, whole scripted run", req_run, true);
    cpu_rows(t, "appgen, whole scripted run (typed at machine speed)", app_run, false);
    t.section("1b. Waiting for a key, each state alone (CPU time from schedstat, wake-ups = context switches)");
    idle_rows(t, req_run);
    idle_rows(t, failing_run);
    idle_rows(t, app_run);

    t.section("2. Pacing (stretches that wait for no key, timed at the terminal)");
    pacing_rows(t, req_run);
    pacing_rows(t, app_run);
    persona_rows(t, req_run);

    t.section("3. Bytes to the terminal");
    bytes_rows(t, "reqgen", req_run);
    bytes_rows(t, "appgen", app_run);

    t.section("4. Screen file (" + count(big_size) + " bytes of ANSI art as intro.ans; median of " +
              std::to_string(repeat) + ")");
    const double as = median(app_show), cs = median(cat_show);
    const double asr = median(app_show_raw), csr = median(cat_show_raw);
    t.row({"appgen, spawn to the intro shown, read raw (the program alone)", fixed(asr, 1) + " ms",
           "cat " + fixed(csr, 1) + " ms", fixed(asr / csr, 3) + " x cat", ""});
    t.row({"appgen, spawn to the intro shown, read through libvterm (what a person waits for)", fixed(as, 1) + " ms",
           "cat " + fixed(cs, 1) + " ms", fixed(as / cs, 3) + " x cat",
           "appgen CPU " + fixed(median(app_show_cpu), 1) + " ms"});
    t.row({"bytes to the terminal", count(app_show_bytes), "cat " + count(cat_bytes),
           fixed(static_cast<double>(app_show_bytes) / static_cast<double>(cat_bytes), 4) + " x cat", ""});

    t.section("5. Start-up and size (median of " + std::to_string(repeat) + ")");
    const double ast = median(app_start), rst = median(req_start), cst = median(cat_start);
    t.row({"appgen, spawn to first frame", fixed(ast, 2) + " ms", "cat first byte " + fixed(cst, 2) + " ms",
           fixed(ast / cst, 2) + " x cat", ""});
    t.row({"reqgen, spawn to first frame", fixed(rst, 2) + " ms", "cat first byte " + fixed(cst, 2) + " ms",
           fixed(rst / cst, 2) + " x cat", ""});
    if (have_dialog) {
      const double dst = median(dialog_start);
      t.row({"dialog --msgbox, spawn to first byte", fixed(dst, 2) + " ms", "cat first byte " + fixed(cst, 2) + " ms",
             fixed(dst / cst, 2) + " x cat", "appgen " + fixed(ast / dst, 2) + " x dialog"});
    }
    const auto memory_row = [&](const std::string& name, long kb) {
      t.row({"peak resident memory, " + name, count(static_cast<std::size_t>(kb)) + " kB",
             "cat " + count(static_cast<std::size_t>(cat_rss)) + " kB",
             fixed(static_cast<double>(kb) / static_cast<double>(cat_rss), 2) + " x cat", "VmHWM"});
    };
    memory_row("appgen whole run", app_run.peak_rss_kb);
    memory_row("appgen with the 1 MB intro", app_show_rss);
    memory_row("reqgen whole run", req_run.peak_rss_kb);
    const auto cat_size = static_cast<std::size_t>(fs::file_size("/bin/cat"));
    for (const std::string& bin : {appgen, reqgen}) {
      const std::size_t size = stripped_size(bin, tmp);
      t.row({fs::path(bin).filename().string() + ", stripped", count(size) + " bytes", "/bin/cat " + count(cat_size) + " bytes",
             fixed(static_cast<double>(size) / static_cast<double>(cat_size), 2) + " x cat", ""});
    }

    std::cout << machine() << "\n"
              << "reqgen pause unit: " << unit_us << " us" << (short_unit ? " (the short-unit build)" : "")
              << "; the failure report's run at " << failing_unit_us << " us\n"
              << "appgen: " << appgen << "\nreqgen: " << reqgen << "\n";
    t.print(std::cout);
  } catch (const std::exception& e) {
    std::cerr << "bench_all: " << e.what() << "\n";
    status = 1;
  }
  return status;
}
