// The scripted request: what is typed at each editor.
#include "reqgen_script.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {

// Position alone is not enough: the cursor must also be visible, and both must hold in the same
// check before the wait succeeds.
bool editor_at(PtyProcess& p, int row, int column, int timeout_ms) {
  return p.wait_for([&] { return p.cursor_visible() && p.cursor() == Position{row, column}; }, timeout_ms);
}

// A failed ASSERT returns from this function only, so a caller wraps each stage in
// ASSERT_NO_FATAL_FAILURE, or the next one would type regardless.
void pass_title(PtyProcess& p, int timeout_ms) {
  ASSERT_TRUE(p.wait_for_text("VExL Request Generator", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(p.wait_for_text("\u00B7\u2219\u25A0 Rape Me \u25A0\u2219\u00B7", timeout_ms)) << p.screen_text();
  p.send("k");
}

void answer_first_page(PtyProcess& p, std::string_view board_name, int timeout_ms) {
  ASSERT_TRUE(editor_at(p, 15, 14, timeout_ms)) << p.screen_text();
  p.send("\r");  // required: nothing happens
  // No second wait here: the cursor has not left row 15, so the same check could not tell before
  // from after.
  p.send("Night Owl\r");
  ASSERT_TRUE(editor_at(p, 16, 4, timeout_ms)) << p.screen_text();
  // Sent byte for byte, so the caller picks the spelling that matches the terminal's charset.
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
  // Rows 10 to 18 are nine lines, ten with row 9 above; only row 11 gets text.
  for (int row = 10; row <= 18; ++row) {
    ASSERT_TRUE(editor_at(p, row, 3, timeout_ms)) << p.screen_text();
    p.send(row == 11 ? "The \x1b[Dend\r" : "\r");
  }
}

}  // namespace e2e
