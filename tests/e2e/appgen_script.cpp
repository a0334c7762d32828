// The scripted application: what is typed at each screen, and the file.
#include "appgen_script.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

// The cursor is awaited as well as the heading, because the heading can be on screen before the
// field is ready for keys.
bool cursor_at(PtyProcess& p, int row, int column, int timeout_ms) {
  return p.wait_for([&] { return p.cursor() == Position{row, column}; }, timeout_ms);
}

}  // namespace

// A failed ASSERT returns only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void type_application(PtyProcess& p, std::string_view accented, int timeout_ms,
                      const std::vector<std::string>& handle_reads) {
  p.send(" ");
  ASSERT_TRUE(p.wait_for_text("PERSONAL INFORMATION:", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 3, 31, timeout_ms)) << p.screen_text();
  // Each piece is its own write, 200 ms apart, so a key sequence can reach the program split. The
  // pieces must include the handle's Enter; nothing here adds it.
  for (std::size_t i = 0; i < handle_reads.size(); ++i) {
    if (i > 0) p.pump(200);
    p.send(handle_reads[i]);
  }
  std::string personal;
  // Nineteen answers, p1 to p19, in the order of the labels in expected_application.
  for (int i = 1; i <= 19; ++i) personal += "p" + std::to_string(i) + "\r";
  p.send(personal);
  ASSERT_TRUE(p.wait_for_text("MATRICULATION:", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 14, 49, timeout_ms)) << p.screen_text();
  p.send("3\r");
  ASSERT_TRUE(p.wait_for_text("RiP INFORMATION:", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 3, 28, timeout_ms)) << p.screen_text();
  p.send("RipPaint\r10\rshading\rlines\roriginal\r7\r");
  ASSERT_TRUE(p.wait_for_text("PERSONAL STATEMENT:", timeout_ms)) << p.screen_text();
  ASSERT_TRUE(cursor_at(p, 8, 4, timeout_ms)) << p.screen_text();
  // Five lines, the second and fourth empty. The accented word comes in the terminal's encoding,
  // but the file holds CP437 either way.
  p.send("I draw.\r\r" + std::string(accented) + "\r\rbye\r");
  p.settle(300);
  // Returns without waiting for the program to end; that is left to the caller.
  p.send(" ");
}

std::string expected_application(const std::string& handle) {
  std::string f = "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:\r\n  \xAF     Present Handle:  " + handle;
  const char* labels[] = {" Previous Handles", "        Real Name", "     Voice Number", "      Data Number",
                          "              Age", "   Street Address", " City, State, ZIP", "     Years BBSing",
                          "    Computer Type", "  Hard Drive Size", "      Modem Speed", "   Present Affils",
                          "      Past Affils", "User Reference #1", "User Reference #2", "User Reference #3",
                          "  BBS/Sysop/AC #1", "  BBS/Sysop/AC #2", "  BBS/Sysop/AC #3"};
  // labels[0] pairs with p1 and labels[18] with p19; padding to 17 characters lines up the colons.
  for (int i = 0; i < 19; ++i) f += "\r\n  \xAF  " + std::string(labels[i]) + ":  p" + std::to_string(i + 1);
  // An empty statement line keeps its marker and space, and no line end follows the last line.
  f += "\r\n\r\n-=\xF0 Applying as a RiP artist \xF0=-\r\n\r\nRiP ANSWERS:"
       "\r\n  \xAF  Program used:  RipPaint"
       "\r\n  \xAF  Time devotable (hrs/wk):  10"
       "\r\n  \xAF  Strengths:\r\n  :  shading"
       "\r\n  \xAF  Weaknesses:\r\n  :  lines"
       "\r\n  \xAF  Original art, or sources:  original"
       "\r\n  \xAF  Self rating:  7"
       "\r\n\r\nPERSONAL STATEMENT:\r\n"
       "\r\n\xAF I draw.\r\n\xAF \r\n\xAF \x82l\x8A" "ve\r\n\xAF \r\n\xAF bye";
  return f;
}

}  // namespace e2e
