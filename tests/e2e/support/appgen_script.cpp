// The scripted application: what is typed at each screen, and the file.
#include "appgen_script.h"

#include <gtest/gtest.h>

#include "appgen_positions.h"

namespace e2e {
bool cursor_at(PtyProcess& p, int row, int column, int timeout_ms) {
  return p.wait_for([&] { return p.cursor() == Position{row, column}; }, timeout_ms);
}

namespace {

// The RiP position's form.
const appgen_test::PositionText& rip() { return appgen_test::kPositions[2]; }

// Each answer with its Enter, in one read.
std::string entered(const std::vector<std::string>& answers) {
  std::string keys;
  // An empty answer still adds its Enter, so {"a", ""} becomes "a\r\r" and skips the second field.
  for (const std::string& answer : answers) keys += answer + "\r";
  return keys;
}

}  // namespace

// Both the typing and the expected file read these two lists, so a changed answer stays in step.
// They are filled at start-up: another file's static initializer must not rely on them.
const std::vector<std::string> kPersonalAnswers = appgen_test::Application{}.personal;
const std::vector<std::string> kRipAnswers = {"RipPaint", "10", "shading", "lines", "original", "7"};

std::vector<std::string> statement_lines(std::string_view accented) {
  return {"I draw.", "", std::string(accented), "", "bye"};
}

// A failed ASSERT returns from this function only, so the caller carries on unless it checks for a
// fatal failure.
void type_application(PtyProcess& p, std::string_view accented, int timeout_ms,
                      const std::vector<std::string>& handle_reads) {
  p.send(" ");
  ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 3, 31, timeout_ms)) << p.screen_text();
  // The reads must include the handle's own Enter, as the default does, or the first personal
  // answer lands in the handle field. One read means no pause.
  for (std::size_t i = 0; i < handle_reads.size(); ++i) {
    if (i > 0) p.pump(200);
    p.send(handle_reads[i]);
  }
  p.send(entered(kPersonalAnswers));
  ASSERT_TRUE(p.wait_for_text("MATRICULATION:", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 14, 49, timeout_ms)) << p.screen_text();
  p.send(rip().menu);
  ASSERT_TRUE(p.wait_for_text(rip().screen_header, timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 3, 28, timeout_ms)) << p.screen_text();
  p.send(entered(kRipAnswers));
  ASSERT_TRUE(p.wait_for_text("PERSONAL STATEMENT:", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 8, 4, timeout_ms)) << p.screen_text();
  p.send(entered(statement_lines(accented)));
  // No text or cursor position is awaited after the statement; this wait alone separates it from
  // the closing key.
  p.settle(300);
  p.send(" ");
}

// Takes no accented form: UTF-8 and CP437 runs are held to the same bytes.
std::string expected_application(const std::string& handle) {
  appgen_test::Application a;
  a.personal = kPersonalAnswers;
  a.answers = kRipAnswers;
  a.statement = statement_lines(kAccentedCp437);  // as the file stores it
  return appgen_test::expected_file(a, handle, rip());
}

}  // namespace e2e
