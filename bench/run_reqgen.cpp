// A whole scripted reqgen run, with the stretches that wait for no key timed
// from the terminal side: the title up to the marquee's first light, one
// sweep of the marquee, the persona's first message (page 1) and its first
// message on page 2.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "reader.h"
#include "reqgen/interview.h"
#include "reqgen/marquee.h"
#include "reqgen/pacing.h"
#include "reqgen/title_screen.h"
#include "runs.h"

namespace bench {
namespace {

// Pause units of the stretches, as the program counts them.
constexpr double title_step_pause = reqgen::kTitleStepPause;
constexpr double typing_step = reqgen::kTypingStepPause;
constexpr double between_messages = reqgen::kBetweenMessagesPause;
constexpr double sweep_start_pause = reqgen::kSweepStartPause;
constexpr double light_move_pause = reqgen::kLightMovePause;
constexpr int moves_per_sweep = static_cast<int>(reqgen::kLightPath.size()) - 1;
constexpr double sweep = sweep_start_pause + (moves_per_sweep - 1) * light_move_pause;

// The caption's columns that the light visits: the way out.
constexpr std::span<const int> lit_columns =
    std::span(reqgen::kLightPath).first((reqgen::kLightPath.size() + 1) / 2);

// The title reveal's step 11 writes the "r" at column 44 a second time and
// shows nothing new.
constexpr std::size_t repeated_reveal_step = 10;
constexpr int logo_rows = reqgen::kLogoRows;
// One pause more after the logo rows, then the reveal.
constexpr int title_steps = logo_rows + 1 + reqgen::kRevealSteps;

// A message as the screen shows it (the blank glyph 0xFF as a blank). Read
// when the run starts, not at start-up: the table is set up in another file.
std::string shown_text(const reqgen::Message& m) {
  std::string text;
  for (const reqgen::ColourRun& run : m.runs) text += run.text;
  std::replace(text.begin(), text.end(), '\xFF', ' ');
  return text;
}
// What the persona types first on each page, and where.
constexpr int message_1_column = 14;
constexpr int message_11_column = 17;

// The answers, each where its editor puts it (row, first column).
struct Answer {
  reqgen::AnswerEntry entry;
  std::string_view text;
  int row() const { return entry.row; }
  int column() const { return entry.column_offset + 1; }
};
constexpr auto& e = reqgen::answer_entries;
constexpr std::array<Answer, 15> answers{{
    {e.handle, "Zandravel"},
    {e.board_name, "The Vellum Vault"},
    {e.board_numbers, "(555) 010-4477"},
    {e.board_sysops, "Zandravel, Mirrowen"},
    {e.art_type, "ANSI"},
    {e.comment_lines[0], "A logo for the main menu, 80 columns, in blues"},
    {e.comment_lines[1], "with the board's name in block letters"},
    {e.comment_lines[2], ""},
    {e.comment_lines[3], "affils: none"},
    {e.comment_lines[4], ""},
    {e.comment_lines[5], "thanks!"},
    {e.comment_lines[6], ""},
    {e.comment_lines[7], ""},
    {e.comment_lines[8], ""},
    {e.comment_lines[9], "end"},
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
    if (p.cell(reqgen::kCaptionRow, c).glyph != U' ' && is_white(p.cell(reqgen::kCaptionRow, c))) return c;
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

void wait_for_field(Reader& r, const Answer& a) {
  auto& pty = r.pty();
  r.wait_until("the answer field at row " + std::to_string(a.row()),
               [&] { return pty.cursor_visible() && cursor_at(pty, a.row(), a.column()); }, 120000);
}

void answer(Reader& r, const Answer& a) {
  wait_for_field(r, a);
  r.type(a.text);
  r.pty().send("\r");
}

}  // namespace

ProgramRun run_reqgen(const std::string& binary, double unit_us, const std::string& work_dir, bool failing_file) {
  const double unit_ms = unit_us / 1000.0;
  if (failing_file && ::mkdir((work_dir + "/vexLart.req").c_str(), 0755) != 0)
    throw BenchError("cannot make the directory that stands in the request file's way");
  ProgramRun run;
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
  for (std::size_t i = 0; i < reqgen::title_reveal.size(); ++i) {
    if (i == repeated_reveal_step) continue;
    const int column = reqgen::title_reveal[i].column;
    const char letter = reqgen::title_reveal[i].letter;
    title.emplace_back(static_cast<double>(logo_rows + 1 + i) * title_step_pause,
                       r.watch([&pty, column, letter] { return shows(pty, reqgen::kTitleRow, column, static_cast<char32_t>(letter)); }));
  }
  title.emplace_back(title_steps * title_step_pause, r.watch([&] { return lit_column(pty) == lit_columns.front(); }));
  const auto m1 = watch_message(r, shown_text(reqgen::messages[0]), message_1_column, page_1);
  const auto m11 = watch_message(r, shown_text(reqgen::messages[10]), message_11_column, page_2);

  // The light's moves: each change of the lit column.
  std::vector<std::pair<int, double>> light;
  r.on_chunk([&](double at) {
    const int c = lit_column(pty);
    if (c != 0 && (light.empty() || light.back().first != c)) light.emplace_back(c, at);
  });

  // The persona's typing steps: between the marquee's key and the closing
  // screen, each chunk that moves the cursor, hidden before and after, one
  // column on.
  bool in_chat = false;
  struct Seen {
    double at = 0;
    e2e::Position cursor;
    bool visible = true;
    std::size_t bytes = 0;
  } last;
  r.on_chunk([&](double at) {
    const Seen now{at, pty.cursor(), pty.cursor_visible(), pty.bytes_received().size()};
    if (in_chat && !now.visible && !last.visible && now.cursor.row == last.cursor.row &&
        now.cursor.column == last.cursor.column + 1) {
      const double ms = now.at - last.at;
      const double typing = typing_step * unit_ms, between = between_messages * unit_ms;
      const double nominal = std::abs(ms - typing) <= std::abs(ms - between) ? typing : between;
      run.persona_steps_ms.push_back(ms);
      run.persona_nominal_ms.push_back(nominal);
      if (std::getenv("BENCH_TRACE") != nullptr && std::abs(ms - nominal) > 1.0)
        std::fprintf(stderr, "persona step %zu at %d,%d: %.3f ms, nominal %.3f ms\n", run.persona_steps_ms.size(),
                     now.cursor.row, now.cursor.column, ms, nominal);
      run.persona_step_bytes.push_back(now.bytes - last.bytes);
    }
    last = now;
  });

  // One whole sweep and the first move of the next, then a key.
  r.wait_until("the marquee's second sweep", [&] { return light.size() >= moves_per_sweep + 2; }, 120000);
  pty.send(" ");
  in_chat = true;

  // The first answer typed with every echo let settle; the editor idle
  // before the second.
  wait_for_field(r, answers[0]);
  type_measured_answer(r, answers[0].text, run);
  pty.send("\r");
  wait_for_field(r, answers[1]);
  if (!failing_file) run.idle.push_back(r.idle_for("reqgen answer editor, waiting for a key", 1000));
  for (std::size_t i = 1; i < answers.size(); ++i) answer(r, answers[i]);

  // The run's last screen, a wait for its key while nothing is typed, and
  // the status it ends with.
  struct Ending {
    const char* what;
    const char* shows;
    const char* idle;
    int idle_ms;
    int status;
  };
  const Ending end = failing_file
                         ? Ending{"the failure report", "Hit any key",
                                  "reqgen failure report, its delay then its key wait", 2000, 255}
                         : Ending{"the closing screen", "Rename Vexlart.Req",
                                  "reqgen closing screen, waiting for its key", 3000, 0};
  r.wait_until(end.what, [&] { return pty.screen_text().find(end.shows) != std::string::npos; }, 120000);
  in_chat = false;
  const long peak_rss = r.peak_rss_kb();
  run.idle.push_back(r.idle_for(end.idle, end.idle_ms));
  pty.send(" ");
  const auto status = r.wait_exit(120000);
  if (!status.exited_with(end.status))
    throw BenchError("reqgen ended with " + status.describe() + " after " + end.what);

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
