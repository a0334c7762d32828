// What a whole screen costs the wire: each screen file shown as appgen's
// intro (the bytes until the screen stands complete at its key wait, start-
// up included), against a plain ncurses program drawing the same final
// screen (bench_ncurses_screen), in 16 colours and in 24-bit; appgen's CP437
// figures (TERM=syncterm) beside them. Every screen is read back through
// libvterm and checked against appgen's in 16 colours: ncurses' in 16
// colours and appgen's in CP437 cell by cell (a blank by its background),
// ncurses' in 24-bit by its glyphs and cursor.
//   bench_screen_bytes [--appgen PATH] [FOLDER ...]
// Without folders: tests/data/ansi and art. Files whose name ends in .ans,
// .asc or .txt (any case) are taken, and a blank screen (an empty file).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "pty_harness.h"

namespace fs = std::filesystem;

namespace {

struct Shown {
  std::size_t bytes = 0;
  e2e::Snapshot screen;
  std::vector<e2e::Cell> cells;
};

Shown show(const std::vector<std::string>& argv, const std::string& cwd,
           const std::map<std::string, std::optional<std::string>>& env, bool cp437) {
  e2e::Options o;
  o.argv = argv;
  o.cwd = cwd;
  o.env = env;
  o.cp437 = cp437;
  e2e::PtyProcess p(o);
  p.settle(400, 20000);
  Shown s;
  s.bytes = p.bytes_received().size();
  s.screen = e2e::snapshot(p, 25);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) s.cells.push_back(p.cell(r, c));
  p.kill(SIGKILL);
  p.wait_exit(5000);
  return s;
}

// What is compared: colours too, or the glyphs and the cursor only (libvterm
// 0.1.4 misreads the direct colours of xterm-direct, 38:2::r:g:b); and
// whether `b` is a CP437 terminal, sent a stand-in for a glyph of the
// control range.
enum class Compare { Everything, GlyphsOnly, Cp437 };

// Whether a glyph is one a CP437 terminal is sent a stand-in for.
bool stood_in(char32_t glyph) {
  for (int b = 1; b < 0x20; ++b)
    if (console::cp437::to_unicode(static_cast<std::uint8_t>(b)) == glyph) return true;
  return glyph == console::cp437::to_unicode(0x7F) || glyph == console::cp437::to_unicode(0x9B);
}

// Whether two terminals show the same: each glyph, its colours as painted
// (a blank's background only) and blink, and the cursor. The first
// difference goes to standard error.
bool same_screen(const Shown& a, const Shown& b, const char* what, Compare how = Compare::Everything) {
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    const e2e::Cell& x = a.cells[i];
    const e2e::Cell& y = b.cells[i];
    const bool glyph_differs = x.glyph != y.glyph && !(how == Compare::Cp437 && stood_in(x.glyph));
    const bool colour_differs =
        how != Compare::GlyphsOnly &&
        (!(x.bg == y.bg) || (x.glyph != U' ' && (!(x.fg == y.fg) || x.blink != y.blink)));
    if (glyph_differs || colour_differs) {
      std::fprintf(stderr, "%s: %s against %s\n", what, a.screen.cells[i].c_str(), b.screen.cells[i].c_str());
      return false;
    }
  }
  if (a.screen.cursor_visible == b.screen.cursor_visible &&
      (!a.screen.cursor_visible || a.screen.cursor == b.screen.cursor))
    return true;
  std::fprintf(stderr, "%s: the cursor\n", what);
  return false;
}

bool screen_file_name(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".ans" || ext == ".asc" || ext == ".txt";
}

std::string thousands(std::size_t n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), 1, ',');
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string appgen = APPGEN_BIN;
  std::vector<fs::path> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--appgen" && i + 1 < argc) {
      appgen = argv[++i];
    } else {
      folders.emplace_back(a);
    }
  }
  if (folders.empty()) folders = {ANSI_DATA_DIR, ART_DIR};
  std::vector<fs::path> files;
  for (const fs::path& folder : folders) {
    std::vector<fs::path> here;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file() && screen_file_name(e.path())) here.push_back(e.path());
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }

  const fs::path work = fs::temp_directory_path() / ("screen-bytes-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path blank = work / "blank.ans";
  { std::FILE* f = std::fopen(blank.c_str(), "w"); if (f) std::fclose(f); }
  files.insert(files.begin(), blank);

  std::printf("Bytes until the screen stands complete, 80 x 25 (appgen %s)\n", appgen.c_str());
  std::printf("%-28s %9s %9s %6s  %9s %9s %6s  %9s  %s\n", "screen", "appgen16", "ncurses16", "ratio", "appgen24",
              "ncurses24", "ratio", "CP437", "same screen");
  std::size_t sum[5] = {};
  int worse16 = 0, worse24 = 0, differ = 0;
  std::size_t blank_bytes = 0;
  for (const fs::path& file : files) {
    const fs::path dir = work / "run";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(file, dir / "intro.ans");
    const std::map<std::string, std::optional<std::string>> plain = {{"TERM", "xterm-256color"},
                                                                       {"LANG", "C.UTF-8"}};
    auto with = [&](std::string key, std::string value, std::map<std::string, std::optional<std::string>> env) {
      env[key] = value;
      return env;
    };
    const Shown a16 = show({appgen}, dir, plain, false);
    const Shown a24 = show({appgen}, dir, with("COLORTERM", "truecolor", plain), false);
    const Shown a437 = show({appgen}, dir, with("TERM", "syncterm", plain), true);
    const Shown n16 = show({NCURSES_SCREEN_BIN, (dir / "intro.ans").string(), "16"}, dir, plain, false);
    const Shown n24 = show({NCURSES_SCREEN_BIN, (dir / "intro.ans").string(), "24"}, dir,
                           with("TERM", "xterm-direct", plain), false);
    const bool same = same_screen(a16, n16, "ncurses, 16 colours") &&
                      same_screen(a16, a437, "CP437", Compare::Cp437) &&
                      same_screen(a24, n24, "ncurses, 24-bit", Compare::GlyphsOnly);
    if (!same) ++differ;
    const std::size_t row[5] = {a16.bytes, n16.bytes, a24.bytes, n24.bytes, a437.bytes};
    for (int k = 0; k < 5; ++k) sum[k] += row[k];
    if (a16.bytes > n16.bytes) ++worse16;
    if (a24.bytes > n24.bytes) ++worse24;
    const std::string name = file == blank ? "(a blank screen)" : file.filename().string();
    if (file == blank) blank_bytes = a16.bytes;
    std::printf("%-28s %9zu %9zu %6.2f  %9zu %9zu %6.2f  %9zu  %s\n", name.c_str(), row[0], row[1],
                static_cast<double>(row[0]) / static_cast<double>(row[1]), row[2], row[3],
                static_cast<double>(row[2]) / static_cast<double>(row[3]), row[4], same ? "yes" : "NO");
    std::fflush(stdout);
  }
  std::printf("%-28s %9s %9s %6.2f  %9s %9s %6.2f  %9s\n", "total", thousands(sum[0]).c_str(),
              thousands(sum[1]).c_str(), static_cast<double>(sum[0]) / static_cast<double>(sum[1]),
              thousands(sum[2]).c_str(), thousands(sum[3]).c_str(),
              static_cast<double>(sum[2]) / static_cast<double>(sum[3]), thousands(sum[4]).c_str());
  std::printf("goals: a blank screen %zu bytes (at most 64 for the screen, beside 31 of the start's question "
              "and modes); screens costing more than ncurses: %d in 16 colours, "
              "%d in 24-bit (none); totals %.2f and %.2f of ncurses' (at most 0.70); screens not the same: %d\n",
              blank_bytes, worse16, worse24, static_cast<double>(sum[0]) / static_cast<double>(sum[1]),
              static_cast<double>(sum[2]) / static_cast<double>(sum[3]), differ);
  fs::remove_all(work);
  return 0;
}
