// A whole scripted reqgen run, with the stretches that wait for no key timed
// from the terminal side: the title up to the marquee's first light, one
// sweep of the marquee, the persona's first message (page 1) and its first
// message on page 2.
#include <algorithm>
#include <array>
#include <string>

#include "reader.h"
#include "runs.h"

namespace bench {
namespace {

// Pause units of the stretches.
constexpr double title_step_pause = 250;
constexpr int title_steps = 46;  // 24 after the logo rows, 22 in the reveal
constexpr double typing_step = 795;
constexpr double sweep_start_pause = 1000;
constexpr double light_move_pause = 1090;
constexpr int moves_per_sweep = 22;
constexpr double sweep = sweep_start_pause + 21 * light_move_pause;

// The caption's columns on row 28 that the light visits.
constexpr std::array<int, 12> lit_columns{31, 32, 33, 35, 36, 37, 38, 40, 41, 43, 44, 45};

// The title reveal on row 25, in order: (column, letter). Step 11 writes
// the "r" at column 44 a second time and shows nothing new.
constexpr std::array<std::pair<int, char>, 22> title_reveal{{
    {40, 'G'}, {34, 'q'}, {37, 'e'}, {29, 'x'}, {42, 'n'}, {33, 'e'}, {37, 's'}, {44, 'r'}, {38, 't'}, {30, 'L'}, {44, 'r'},
    {46, 't'}, {45, 'a'}, {32, 'R'}, {41, 'e'}, {36, 'e'}, {43, 'e'}, {35, 'u'}, {28, 'E'}, {47, 'o'}, {27, 'V'}, {48, 'r'},
}};
constexpr int logo_rows = 23;

// What the persona types first on each page, as the screen shows it.
constexpr std::string_view message_1 = "Hey Man, How are you? I just have to ask you a few questions,";
constexpr int message_1_column = 14;
constexpr std::string_view message_11 = "Ok, Almost finished... :>, Ok, for this last part just tel";
constexpr int message_11_column = 17;

// The answers, each where its editor puts it (row, first column).
struct Answer {
  int row, column;
  std::string_view text;
};
constexpr std::array<Answer, 15> answers{{
    {15, 14, "Zandravel"},
    {16, 4, "The Vellum Vault"},
    {17, 4, "(555) 010-4477"},
    {18, 4, "Zandravel, Mirrowen"},
    {19, 4, "ANSI"},
    {9, 19, "A logo for the main menu, 80 columns, in blues"},
    {10, 3, "with the board's name in block letters"},
    {11, 3, ""},
    {12, 3, "affils: none"},
    {13, 3, ""},
    {14, 3, "thanks!"},
    {15, 3, ""},
    {16, 3, ""},
    {17, 3, ""},
    {18, 3, "end"},
}};

// The chat pages, by their persona label and the divider's header.
bool page_1(const e2e::PtyProcess& p) {
  return shows(p, 2, 2, U'V') && shows(p, 13, 1, U'\u2500') && shows(p, 13, 33, U'L');
}
bool page_2(const e2e::PtyProcess& p) {
  return shows(p, 2, 3, U'V') && shows(p, 7, 1, U'\u2500') && shows(p, 7, 33, U'L');
}

// The caption column the light is on, or 0.
int lit_column(const e2e::PtyProcess& p) {
  for (const int c : lit_columns)
    if (p.cell(28, c).glyph != U' ' && is_white(p.cell(28, c))) return c;
  return 0;
}

// Watches each visible character of a message: its column's first showing.
struct MessageWatch {
  std::vector<std::pair<double, std::size_t>> steps;  // nominal units from the first character, watcher
};
MessageWatch watch_message(Reader& r, std::string_view text, int first_column, bool (*on_page)(const e2e::PtyProcess&)) {
  MessageWatch w;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;  // blanks never show
    const int column = first_column + static_cast<int>(i);
    const char32_t glyph = static_cast<unsigned char>(text[i]);
    auto& pty = r.pty();
    w.steps.emplace_back(static_cast<double>(i) * typing_step,
                         r.watch([&pty, on_page, column, glyph] { return on_page(pty) && shows(pty, 2, column, glyph); }));
  }
  return w;
}

Stretch message_stretch(const Reader& r, const MessageWatch& w, std::string name, double unit_ms) {
  std::vector<std::pair<double, double>> steps;
  for (const auto& [units, watcher] : w.steps)
    if (const auto at = r.seen_at(watcher)) steps.emplace_back(units * unit_ms, *at);
  return make_stretch(std::move(name), steps);
}

void answer(Reader& r, const Answer& a) {
  auto& pty = r.pty();
  r.wait_until("the answer field at row " + std::to_string(a.row),
               [&] { return pty.cursor_visible() && cursor_at(pty, a.row, a.column); }, 120000);
  r.type(a.text);
  pty.send("\r");
}

}  // namespace

ProgramRun run_reqgen(const std::string& binary, double unit_us, const std::string& work_dir) {
  const double unit_ms = unit_us / 1000.0;
  e2e::Options o;
  o.argv = {binary};
  o.cwd = work_dir;
  o.rows = 30;  // the title screen needs 80 x 30
  Reader r(o);
  auto& pty = r.pty();

  // The title's steps: each logo row, each reveal step that shows, the first
  // light; in title step pauses from the first frame (the first logo row).
  // Row r shows as pause r begins; the logo has one pause more; reveal step
  // i (from 1) shows as pause 24 + i begins; the light as pause 47 does.
  std::vector<std::pair<double, std::size_t>> title;
  for (int row = 1; row <= logo_rows; ++row)
    title.emplace_back((row - 1) * title_step_pause, r.watch([&pty, row] { return !pty.row_text(row).empty(); }));
  for (std::size_t i = 0; i < title_reveal.size(); ++i) {
    if (i == 10) continue;  // the repeated "r"
    const auto [column, letter] = title_reveal[i];
    title.emplace_back(static_cast<double>(logo_rows + 1 + i) * title_step_pause,
                       r.watch([&pty, column, letter] { return shows(pty, 25, column, static_cast<char32_t>(letter)); }));
  }
  title.emplace_back(title_steps * title_step_pause, r.watch([&] { return lit_column(pty) == 31; }));
  const auto m1 = watch_message(r, message_1, message_1_column, page_1);
  const auto m11 = watch_message(r, message_11, message_11_column, page_2);

  // The light's moves: each change of the lit column.
  std::vector<std::pair<int, double>> light;
  r.on_chunk([&](double at) {
    const int c = lit_column(pty);
    if (c != 0 && (light.empty() || light.back().first != c)) light.emplace_back(c, at);
  });

  // One whole sweep and the first move of the next, then a key.
  r.wait_until("the marquee's second sweep", [&] { return light.size() >= moves_per_sweep + 2; }, 120000);
  pty.send(" ");

  for (const Answer& a : answers) answer(r, a);

  r.wait_until("the closing screen", [&] { return pty.screen_text().find("Rename Vexlart.Req") != std::string::npos; },
               120000);
  const long peak_rss = r.peak_rss_kb();
  pty.send(" ");
  const auto status = r.wait_exit(120000);
  if (!status.exited_with(0)) throw BenchError("reqgen ended with " + status.describe());

  ProgramRun run;
  run.wall_ms = r.exit_ms();
  run.cpu_ms = cpu_ms(pty.usage());
  run.peak_rss_kb = peak_rss;
  run.first_frame_ms = r.first_frame_ms();
  run.output = pty.bytes_received();
  run.rows = 30;

  std::vector<std::pair<double, double>> title_steps_seen;
  for (const auto& [units, watcher] : title)
    if (const auto at = r.seen_at(watcher)) title_steps_seen.emplace_back(units * unit_ms, *at);
  if (r.seen_at(title.front().second) && r.seen_at(title.back().second))
    run.stretches.push_back(make_stretch("reqgen title, first frame to first light", title_steps_seen));
  std::vector<std::pair<double, double>> moves;
  for (std::size_t j = 0; j < light.size() && j <= moves_per_sweep + 1; ++j) {
    const double s = static_cast<double>(j == 0 ? 0 : (j - 1) / moves_per_sweep);
    const double k = static_cast<double>(j == 0 ? 0 : (j - 1) % moves_per_sweep + 1);
    const double units = j == 0 ? 0 : s * sweep + sweep_start_pause + (k - 1) * light_move_pause;
    moves.emplace_back(units * unit_ms, light[j].second);
  }
  run.stretches.push_back(make_stretch("reqgen marquee, one sweep and a move", moves));
  run.stretches.push_back(message_stretch(r, m1, "reqgen message 1 (page 1)", unit_ms));
  run.stretches.push_back(message_stretch(r, m11, "reqgen message 11 (page 2)", unit_ms));
  return run;
}

}  // namespace bench
