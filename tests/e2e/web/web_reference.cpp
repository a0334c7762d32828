// What the browser tests compare the page with, as JSON on standard output:
//
//   web_reference application
//       the scripted RiP application (tests/e2e/support/appgen_script): the answers
//       typed at each stage, where the cursor stands when a stage takes keys,
//       and the exact file it leaves, in hex;
//   web_reference screen LAUNCHER PROGRAM
//       the launcher's first screen on a real terminal (libvterm, 80 x 25,
//       the environment vexl-web gives it) once it is quiet: every cell's
//       glyph, colours, blink and bold, and the cursor.
#include <signal.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "appgen_positions.h"
#include "appgen_script.h"
#include "pty_harness.h"

namespace {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", u);
      out += code;
    } else {
      out += c;  // UTF-8 passes through
    }
  }
  return out + "\"";
}

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + json_string(items[i]);
  return out + "]";
}

std::string hex(std::string_view bytes) {
  std::string out;
  char two[3];
  for (const char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

std::string position(int row, int column) { return "[" + std::to_string(row) + ", " + std::to_string(column) + "]"; }

int application() {
  const appgen_test::PositionText& rip = appgen_test::kPositions[2];
  // The stages and cursor places of e2e::type_application.
  std::printf(
      "{\"intro_key\": \" \",\n"
      " \"personal_header\": %s, \"handle_at\": %s, \"handle\": \"Ab c\",\n"
      " \"personal\": %s,\n"
      " \"menu_header\": %s, \"menu_at\": %s, \"menu\": %s,\n"
      " \"position_header\": %s, \"position_at\": %s, \"answers\": %s,\n"
      " \"statement_header\": %s, \"statement_at\": %s, \"statement\": %s,\n"
      " \"close_key\": \" \",\n"
      " \"file\": \"Ab_c_rip.app\", \"expected_hex\": \"%s\"}\n",
      json_string("PERSONAL INFORMATION:").c_str(), position(3, 31).c_str(), list(e2e::kPersonalAnswers).c_str(),
      json_string("MATRICULATION:").c_str(), position(14, 49).c_str(), json_string(rip.menu).c_str(),
      json_string(rip.screen_header).c_str(), position(3, 28).c_str(), list(e2e::kRipAnswers).c_str(),
      json_string("PERSONAL STATEMENT:").c_str(), position(8, 4).c_str(),
      list(e2e::statement_lines(e2e::kAccentedUtf8)).c_str(), hex(e2e::expected_application()).c_str());
  return 0;
}

// A colour as the browser test writes it: "d" for the terminal's default,
// the palette index, or #rrggbb.
std::string colour(bool is_default, int index, const e2e::Rgb& rgb) {
  if (is_default) return "d";
  if (index >= 0) return std::to_string(index);
  return e2e::to_string(rgb);
}

int screen(const std::string& launcher, const std::string& program) {
  e2e::Options o;
  o.argv = {launcher, program};
  o.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt},
           {"COLORTERM", std::nullopt}, {"VEXL_CHARSET", std::nullopt}};
  e2e::PtyProcess p(o);
  if (!p.settle(1000, 20000)) {
    std::fprintf(stderr, "web_reference: the screen never went quiet\n");
    return 1;
  }
  std::string out = "{\"rows\": [\n";
  for (int row = 1; row <= p.rows(); ++row) {
    out += "  [";
    for (int column = 1; column <= p.cols(); ++column) {
      const e2e::Cell c = p.cell(row, column);
      out += (column > 1 ? ", " : "") + std::string("[") + std::to_string(static_cast<unsigned long>(c.glyph)) +
             ", \"" + colour(c.fg_default, c.fg_index, c.fg) + "\", \"" + colour(c.bg_default, c.bg_index, c.bg) +
             "\", " + (c.blink ? "true" : "false") + ", " + (c.bold ? "true" : "false") + "]";
    }
    out += row < p.rows() ? "],\n" : "]\n";
  }
  const e2e::Position at = p.cursor();
  out += "], \"cursor\": " + position(at.row, at.column) + "}\n";
  std::fputs(out.c_str(), stdout);
  // Hung up as a closed tab is; the launcher's folder stays for the caller to see.
  p.kill(SIGHUP);
  p.wait_exit(5000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "application") return application();
  if (args.size() == 3 && args[0] == "screen") return screen(args[1], args[2]);
  std::fprintf(stderr, "usage: web_reference application | screen LAUNCHER PROGRAM\n");
  return 2;
}
