// The scripted request: what is typed at each editor.
#include "reqgen_script.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {

// Waits for the cursor to be visible as well as in place, so a hidden cursor passing over the
// field does not count; false once the timeout runs out.
bool editor_at(PtyProcess& p, int row, int column, int timeout_ms) {
  return p.wait_for([&] { return p.cursor_visible() && p.cursor() == Position{row, column}; }, timeout_ms);
}

// A failed ASSERT here returns from this helper alone, so a caller that must stop too wraps the
// call in ASSERT_NO_FATAL_FAILURE.
void pass_title(PtyProcess& p, int timeout_ms) {
  ASSERT_TRUE(p.wait_for_text("VExL Request Generator", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(p.wait_for_text("\u00B7\u2219\u25A0 Rape Me \u25A0\u2219\u00B7", timeout_ms)) << p.screen_text();
  p.send("k");
}

void answer_first_page(PtyProcess& p, std::string_view board_name, int timeout_ms) {
  ASSERT_TRUE(editor_at(p, 15, 14, timeout_ms)) << p.screen_text();
  p.send("\r");  // required: nothing happens
  p.send("Night Owl\r");
  ASSERT_TRUE(editor_at(p, 16, 4, timeout_ms)) << p.screen_text();
  // The name goes out byte for byte, so the caller passes it in the encoding its terminal uses.
  p.send(std::string(board_name) + "\r");
  ASSERT_TRUE(editor_at(p, 17, 4, timeout_ms)) << p.screen_text();
  p.send("(555) 555-0100\r");
  ASSERT_TRUE(editor_at(p, 18, 4, timeout_ms)) << p.screen_text();
  p.send("Zed & Mara\r");
  ASSERT_TRUE(editor_at(p, 19, 4, timeout_ms)) << p.screen_text();
  p.send("ANSI\r");
}

void answer_comments(PtyProcess& p, int timeout_ms) {
  ASSERT_TRUE(editor_at(p, 9, 19, timeout_ms)) << p.screen_text();
  p.send("Blue and grey\r");
  for (int row = 10; row <= 18; ++row) {
    ASSERT_TRUE(editor_at(p, row, 3, timeout_ms)) << p.screen_text();
    // Row 11 is the third comment, answer 7 of the file. The cursor-left key amid its text must
    // change nothing: the file is expected to hold "The end".
    p.send(row == 11 ? "The \x1b[Dend\r" : "\r");
  }
}

std::string request_file(const std::vector<std::string>& answers) {
  static const char* const kLabels[] = {" Handle-      ", " Board requested for-       ",
                                        " Board's number(s)-         ", " Sysops of Board-           ",
                                        " Type of Art needed-        "};
  auto line = [](const std::string& content) { return content + "\r\n"; };
  // Answers left out count as empty: with eight given, 0 to 4 follow the labels, 5 to 7 are
  // comments and seven blank lines complete the ten.
  auto answer = [&](std::size_t i) { return i < answers.size() ? answers[i] : std::string(); };
  std::string file = line(std::string(22, ' ') + "Vexl Request 1.0" + std::string(20, ' ') + ".") + line("");
  for (std::size_t i = 0; i < 5; ++i) file += line(kLabels[i] + answer(i));
  file += line("") + line("Additional Comments") + line("");
  for (std::size_t i = 5; i < 15; ++i) file += line(answer(i));
  return file;
}

}  // namespace e2e
