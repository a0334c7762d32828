// The launcher's parts that need no terminal: the settings file, the answer
// counts of both files, and CP437 text for the reader's terminal.
#include <gtest/gtest.h>

#include <string>

#include "reqgen/request_file.h"
#include "session/inbox.h"
#include "session/session_folder.h"
#include "session/settings.h"

namespace {

TEST(Settings, ShellStyleLinesCommentsQuotesAndDefaults) {
  const session::SettingsRead read = session::parse_settings(
      "# a comment\n\n  appgen_spool = /srv/apps \nreqgen_spool='/srv/requests'\r\nnotify=\"/usr/bin/tell -q\"\n",
      "session.conf");
  ASSERT_TRUE(read) << read.why();
  EXPECT_EQ(read->appgen_spool, "/srv/apps");
  EXPECT_EQ(read->reqgen_spool, "/srv/requests");
  EXPECT_EQ(read->max_sessions, 32) << "the default";
  EXPECT_EQ(read->notify, "/usr/bin/tell -q") << "one path, blanks and all";
  EXPECT_EQ(session::setting_text(*read, "notify"), "/usr/bin/tell -q");
  EXPECT_EQ(session::setting_text(*read, "max_sessions"), "32");
  EXPECT_EQ(session::setting_text(*read, "spool"), std::nullopt);

  const session::SettingsRead none = session::parse_settings("", "session.conf");
  ASSERT_TRUE(none) << none.why();
  EXPECT_EQ(none->appgen_spool, "/var/spool/vexl/appgen");
  EXPECT_EQ(none->reqgen_spool, "/var/spool/vexl/reqgen");
  EXPECT_TRUE(none->notify.empty());
}

TEST(Settings, EachFaultNamesItsLine) {
  struct Case {
    const char* text;
    const char* fault;
  };
  const Case cases[] = {
      {"max_sessions=0\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"max_sessions=12x\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"max_sessions=-3\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"max_sessions=99999999999999999999\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"# fine\nappgen_spool\n", "f line 2: not a key=value line"},
      {"appgen_spool=\n", "f line 1: appgen_spool is not an absolute path"},
      {"reqgen_spool=../up\n", "f line 1: reqgen_spool is not an absolute path"},
      {"notify=tell\n", "f line 1: notify does not start with an absolute path"},
      {"Max_Sessions=3\n", "f line 1: unknown setting Max_Sessions"},
      {"export max_sessions=3\n", "f line 1: unknown setting export max_sessions"},
  };
  for (const Case& c : cases) {
    const session::SettingsRead read = session::parse_settings(c.text, "f");
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.why(), c.fault) << c.text;
  }
}

TEST(SessionFolder, NamesOfRunsAndNothingElse) {
  EXPECT_TRUE(session::is_session_folder_name("appgen-20261224-224001-Xy12Zq"));
  EXPECT_TRUE(session::is_session_folder_name("reqgen-20261224-224001-000000"));
  for (const char* name : {"appgen-20261224-224001-Xy12Z", "appgen-2026122x-224001-Xy12Zq", "sh-20261224-224001-Xy12Zq",
                           "appgen-20261224-224001-Xy.2Zq", "lost+found", "appgen-20261224-224001-Xy12Zq-"})
    EXPECT_FALSE(session::is_session_folder_name(name)) << name;
}

TEST(SessionFolder, AnswersCountedInBothFiles) {
  const std::string header = "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:";
  EXPECT_EQ(session::application_answers(""), 0);
  EXPECT_EQ(session::application_answers(header), 0);
  EXPECT_EQ(session::application_answers(header + "\r\n  \xAF     Present Handle:  "), 1) << "an empty answer is one";
  // An open question's label holds a line end; its entry is still one.
  EXPECT_EQ(session::application_answers(header + "\r\n  \xAF     Present Handle:  x\r\n  \xAF  Strengths:\r\n  :  all"
                                                  "\r\n\r\nPERSONAL STATEMENT:\r\n\r\n\xAF I draw.\r\n\xAF "),
            4);
  // The request as reqgen writes it: blank comment lines are no answers.
  reqgen::RequestAnswers request;
  EXPECT_EQ(session::request_answers(reqgen::request_file_text(request)), 0);
  request.handle = "Night Owl";
  request.comment_lines[0] = "Blue and grey";
  request.comment_lines[2] = "   ";
  EXPECT_EQ(session::request_answers(reqgen::request_file_text(request)), 2);
}

TEST(Inbox, Cp437TextBecomesGlyphsAndLineEnds) {
  EXPECT_EQ(session::cp437_text_as_utf8("a\r\nb\rc\nd"), "a\nb\nc\nd");
  EXPECT_EQ(session::cp437_text_as_utf8("\x82\xAF\xDB"), "\u00E9\u00BB\u2588");
  // No byte of an applicant's reaches the terminal as a control.
  EXPECT_EQ(session::cp437_text_as_utf8("\x1B[2J\x07\x7F"), "\u2190[2J\u2022\u2302");
}

}  // namespace
