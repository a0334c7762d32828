// The launcher's parts that need no terminal: the settings file, the answer
// counts of both files, and CP437 text for the reader's terminal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reqgen/request_file.h"
#include "scratch_dir.h"
#include "session/caller.h"
#include "session/inbox.h"
#include "session/run_slots.h"
#include "session/session_folder.h"
#include "session/settings.h"

namespace {

// One settings text packs the accepted spellings together: a comment, an empty line, a key with
// blanks before it and after its value, single quotes ahead of a CR LF, and double quotes around a
// value that holds a blank. Quotes, outer blanks and the CR must all be gone from the values read
// back.
TEST(Settings, ShellStyleLinesCommentsQuotesAndDefaults) {
  const session::SettingsRead read = session::parse_settings(
      "# a comment\n\n  appgen_spool = /srv/apps \nreqgen_spool='/srv/requests'\r\nnotify=\"/usr/bin/tell -q\"\n",
      "session.conf");
  // The fault text is asked for only when the assertion fails, since the streamed part is not
  // evaluated otherwise; the same holds for the other successful reads below.
  ASSERT_TRUE(read) << read.why();
  EXPECT_EQ(read->appgen_spool, "/srv/apps");
  EXPECT_EQ(read->reqgen_spool, "/srv/requests");
  EXPECT_EQ(read->max_sessions, 100) << "the default";
  EXPECT_EQ(read->notify, "/usr/bin/tell -q") << "one path, blanks and all";
  EXPECT_EQ(session::setting_text(*read, "notify"), "/usr/bin/tell -q");
  EXPECT_EQ(session::setting_text(*read, "max_sessions"), "100");
  // An unknown name gives no value at all, so a misspelt setting can't pass for one that is set.
  EXPECT_EQ(session::setting_text(*read, "spool"), std::nullopt);

  // Empty text is a valid settings file: nothing in it is required, and the defaults stand.
  const session::SettingsRead none = session::parse_settings("", "session.conf");
  ASSERT_TRUE(none) << none.why();
  EXPECT_EQ(none->appgen_spool, "/var/spool/vexl/appgen");
  EXPECT_EQ(none->reqgen_spool, "/var/spool/vexl/reqgen");
  EXPECT_TRUE(none->notify.empty());
  EXPECT_EQ(none->run_dir, "/run/vexl");
  EXPECT_EQ(none->max_per_address, 3);
  EXPECT_EQ(none->idle_minutes, 10);
  // These are the lowest values allowed: one session per address, and the 0 that stands apart from
  // the idle range. The next test refuses max_per_address=0 and idle_minutes=1. Numbers come back
  // from setting_text as plain decimal text.
  const session::SettingsRead set = session::parse_settings("run_dir=/run/x\nmax_per_address=1\nidle_minutes=0\n", "f");
  ASSERT_TRUE(set) << set.why();
  EXPECT_EQ(session::setting_text(*set, "run_dir"), "/run/x");
  EXPECT_EQ(session::setting_text(*set, "max_per_address"), "1");
  EXPECT_EQ(session::setting_text(*set, "idle_minutes"), "0") << "never";
}

TEST(Settings, EachFaultNamesItsLine) {
  struct Case {
    const char* text;
    const char* fault;
  };
  // Each row breaks one rule. 12x shows that the number must fill the whole value, and the twenty
  // nines exceed 64 bits, so an overflow has to be a fault and not wrap round. For idle_minutes, 1
  // falls in the gap between 0 and 2, and 1441 is one past the top. Keys are case-sensitive, and
  // everything left of the equals sign is the key, so a shell's export is refused as part of it.
  const Case cases[] = {
      {"max_sessions=0\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"max_sessions=12x\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"max_sessions=-3\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"max_sessions=99999999999999999999\n", "f line 1: max_sessions is not a whole number from 1 up"},
      {"# fine\nappgen_spool\n", "f line 2: not a key=value line"},
      {"appgen_spool=\n", "f line 1: appgen_spool is not an absolute path"},
      {"reqgen_spool=../up\n", "f line 1: reqgen_spool is not an absolute path"},
      {"notify=tell\n", "f line 1: notify does not start with an absolute path"},
      {"run_dir=run\n", "f line 1: run_dir is not an absolute path"},
      {"max_per_address=0\n", "f line 1: max_per_address is not a whole number from 1 up"},
      {"max_per_address=\n", "f line 1: max_per_address is not a whole number from 1 up"},
      {"idle_minutes=1\n", "f line 1: idle_minutes is not 0 (never) or a whole number from 2 to 1440"},
      {"idle_minutes=1441\n", "f line 1: idle_minutes is not 0 (never) or a whole number from 2 to 1440"},
      {"idle_minutes=-5\n", "f line 1: idle_minutes is not 0 (never) or a whole number from 2 to 1440"},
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
  // The accepted shape is a program name, eight digits, six digits and six letters or digits,
  // joined by hyphens.
  EXPECT_TRUE(session::is_session_folder_name("appgen-20261224-224001-Xy12Zq"));
  EXPECT_TRUE(session::is_session_folder_name("reqgen-20261224-224001-000000"));
  // Each name misses by little: a suffix of five characters, a letter among the date's digits,
  // another program, a dot in the suffix, an unrelated folder, and one character too many at the
  // end.
  for (const char* name : {"appgen-20261224-224001-Xy12Z", "appgen-2026122x-224001-Xy12Zq", "sh-20261224-224001-Xy12Zq",
                           "appgen-20261224-224001-Xy.2Zq", "lost+found", "appgen-20261224-224001-Xy12Zq-"})
    EXPECT_FALSE(session::is_session_folder_name(name)) << name;
}

TEST(SessionFolder, AnswersCountedInBothFiles) {
  // The header already has its section title, so a file can have text in it and still count as 0
  // answers.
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
  // A request with nothing filled in still produces a file. Below, the handle and the first
  // comment line make 2; the third comment line is only blanks and adds nothing.
  EXPECT_EQ(session::request_answers(reqgen::request_file_text(request)), 0);
  request.handle = "Night Owl";
  request.comment_lines[0] = "Blue and grey";
  request.comment_lines[2] = "   ";
  EXPECT_EQ(session::request_answers(reqgen::request_file_text(request)), 2);
}

// What a run leaves: a folder with no answer goes (a full disk leaves its
// file empty); one with an answer stays, and a request its run broke off
// says so.
TEST(SessionFolder, UnansweredFoldersGoAndABrokenOffRequestSaysSo) {
  test_support::ScratchDir spool("spool");
  reqgen::RequestAnswers given;
  given.handle = "Night Owl";
  const std::string answered = reqgen::request_file_text(given);
  using State = session::FolderReport::State;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    // Whether the folder is marked as broken off before the clean-up looks at it.
    bool broken_off;
    std::optional<State> state;  // nothing: the folder is gone
  };
  // The first folder goes although close.ans has text in it, so the .ans files do not keep a
  // folder. The last stays, with an empty request, because of a file that is not the run's own; it
  // is then reported as Empty.
  const Case cases[] = {
      {"appgen-20261224-224001-aaaaaa", {{"VEXL.APP", ""}, {"intro.ans", ""}, {"close.ans", "x"}}, false, std::nullopt},
      {"reqgen-20261224-224001-bbbbbb", {{"vexLart.req", ""}}, true, std::nullopt},
      {"reqgen-20261224-224001-cccccc", {{"vexLart.req", reqgen::request_file_text({})}}, false, std::nullopt},
      {"reqgen-20261224-224001-dddddd", {{"vexLart.req", answered}}, false, State::Request},
      {"reqgen-20261224-224001-eeeeee", {{"vexLart.req", answered}}, true, State::BrokenOff},
      {"reqgen-20261224-224001-ffffff", {{"vexLart.req", ""}, {"notes", "the sysop's"}}, false, State::Empty},
  };
  for (const Case& c : cases) {
    const std::filesystem::path folder = spool.path() / c.name;
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : c.files) test_support::write_file(folder / name, text);
    // The mark comes before the clean-up on purpose: the second case has a mark and an empty
    // request and must still go, so the mark itself counts neither as an answer nor as someone
    // else's file.
    if (c.broken_off) session::mark_broken_off(folder);
    session::remove_if_unanswered(folder);
    const std::optional<session::FolderReport> report = session::read_session_folder(folder);
    EXPECT_EQ(std::filesystem::exists(folder), c.state.has_value()) << c.name;
    // A folder that is gone has no state to compare, so the report is looked at only for those
    // that stay.
    if (!c.state) continue;
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->state, *c.state) << c.name;
  }
}

// The run folder's slots: a live run's counts, one its launcher left
// behind unheld does not, and each address holds no more than its share.
TEST(RunSlots, LiveSlotsAreCountedAndStaleOnesAreNot) {
  test_support::ScratchDir dir("run_slots");
  const session::SlotLimits limits{.max_sessions = 3, .max_per_address = 2};
  test_support::write_file(dir.path() / "appgen.stale1", "192.0.2.1\n");  // nobody holds it
  using Why = session::SlotRefusal::Why;
  struct Step {
    const char* program;
    const char* address;
    std::optional<Why> refused;
  };
  // The appgen count runs 1, 2, refused, then 3 with the unknown address; the reqgen slot does not
  // add to it. The last step's address holds nothing itself, so its refusal can only come from the
  // total of 3.
  const Step steps[] = {
      {"appgen", "192.0.2.1", std::nullopt},
      {"appgen", "192.0.2.1", std::nullopt},
      {"appgen", "192.0.2.1", Why::AddressFull},
      {"reqgen", "192.0.2.1", std::nullopt},  // each program its own count
      {"appgen", "", std::nullopt},           // an unknown address: no share to hold to
      {"appgen", "192.0.2.2", Why::BoardFull},
  };
  // Slots last as long as their HeldSlot objects, so they are kept here across the steps; each is
  // optional so that a single one can be let go.
  std::vector<std::optional<session::HeldSlot>> held;
  for (const Step& s : steps) {
    session::SlotRequest r = session::take_slot(dir.path(), s.program, s.address, limits);
    if (!s.refused) {
      ASSERT_TRUE(r) << s.program << " " << s.address << ": " << r.why().fault;
      // The slot is moved out because r ends with this pass of the loop and would take the slot
      // with it.
      held.emplace_back(std::move(*r));
    } else {
      ASSERT_FALSE(r) << s.program << " " << s.address;
      EXPECT_EQ(r.why().why, *s.refused) << s.program << " " << s.address;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "appgen.stale1")) << "this account's stale slot removed";
  // This brings appgen from 3 down to 2, so the address just refused with BoardFull gets in on the
  // next line.
  held.front().reset();  // a run ends: its slot goes
  EXPECT_TRUE(session::take_slot(dir.path(), "appgen", "192.0.2.2", limits));
  // A run folder that does not exist is reported, with the setting's name, the path and the
  // system's error text.
  const session::SlotRequest missing = session::take_slot(dir.path() / "none", "appgen", "", limits);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.why().fault, "run_dir " + (dir.path() / "none").string() + ": No such file or directory");
}

// A connected TCP socket on loopback whose far end is `from`, or -1.
int accepted_from(const char* from) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one; getsockname then reads it back into `at` for
  // the client to connect to.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    return -1;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  if (::bind(client, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
      ::connect(client, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
    return -1;
  const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  // The descriptor belongs to the caller, which closes it.
  return accepted;  // the client is left open for the test's life
}

// A socket door's caller is known by the far end of the BBS's connection,
// unless the BBS relays it (its own end is all there is) or it is this
// machine's own. WWIV's socket chain says comm type 0 with the socket on
// line 2 and no terminal (standard input is /dev/null here).
TEST(Caller, ADoorCallersAddressIsTheSocketsFarEnd) {
  struct Case {
    const char* comm_type;
    const char* from;
    const char* software;
    const char* address;
  };
  const Case cases[] = {
      {"2", "127.0.0.2", "Mystic BBS", "127.0.0.2"},
      {"2", "127.0.0.1", "Mystic BBS", ""},
      {"2", "127.0.0.2", "Synchronet BBS for Linux Version 3.22a", ""},
      {"0", "127.0.0.2", "WWIV 5.9.0", "127.0.0.2"},
      {"0", "127.0.0.2", "Mystic BBS", ""},  // a local door: its terminal
  };
  test_support::ScratchDir dir("door");
  // Standard input is swapped for /dev/null so that the WWIV row sees no terminal even when the
  // tests are started from one. The saved copy puts it back for the tests that follow in this
  // process.
  const int saved_stdin = ::dup(STDIN_FILENO);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(null, 0);
  ::dup2(null, STDIN_FILENO);
  for (const Case& c : cases) {
    const int fd = accepted_from(c.from);
    ASSERT_GE(fd, 0) << c.from;
    const std::filesystem::path drop = dir.path() / "door32.sys";
    test_support::write_file(drop, std::string(c.comm_type) + "\r\n" + std::to_string(fd) + "\r\n38400\r\n" +
                                       c.software + "\r\n1\r\nZoe Example\r\nZoe\r\n10\r\n60\r\n1\r\n1\r\n");
    // The peer has to be read while fd is still open, so the close comes after it.
    EXPECT_EQ(session::Caller::of_the_door(drop).socket_peer(), c.address) << c.from << " " << c.software;
    ::close(fd);
  }
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
  ::close(null);
  // With no door there is no socket, and the peer is empty text.
  EXPECT_EQ(session::Caller::on_the_terminal().socket_peer(), "");
}

TEST(Caller, AddressesAreIpv4OrIpv6AndSshNamesItsClient) {
  for (const char* good : {"192.0.2.1", "2001:db8::5", "::1"}) EXPECT_TRUE(session::is_address(good)) << good;
  // Host names are not looked up, a trailing blank is not trimmed, and the three-part form that
  // inet_aton would take is refused.
  for (const char* bad : {"", "example.org", "192.0.2.1 ", "192.0.2.256", "1.2.3", "-1"})
    EXPECT_FALSE(session::is_address(bad)) << bad;
  struct Case {
    const char* ssh_connection;  // nullptr: unset
    const char* address;
  };
  // sshd writes the client's address and port, then the server's. Both ends are addresses in the
  // first two rows, so taking the wrong one would show.
  const Case cases[] = {
      {"198.51.100.7 40022 127.0.0.1 22", "198.51.100.7"},
      {"2001:db8::5 40022 2001:db8::1 22", "2001:db8::5"},
      {"not-an-address 1 2 3", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    // The environment outlasts each pass, so a set value must overwrite the last one, and the
    // unset case has to remove it.
    if (c.ssh_connection != nullptr) ::setenv("SSH_CONNECTION", c.ssh_connection, 1);
    else ::unsetenv("SSH_CONNECTION");
    EXPECT_EQ(session::ssh_client_address(), c.address) << (c.ssh_connection ? c.ssh_connection : "unset");
  }
  ::unsetenv("SSH_CONNECTION");
}

TEST(Inbox, Cp437TextBecomesGlyphsAndLineEnds) {
  // CR LF is one line end, not two, while a lone CR or a lone LF is one each.
  EXPECT_EQ(session::cp437_text_as_utf8("a\r\nb\rc\nd"), "a\nb\nc\nd");
  // Bytes from 0x80 up follow the CP437 table. Control bytes become that table's pictures too:
  // below, escape turns into an arrow, which leaves "[2J" as plain text instead of a clear-screen
  // command.
  EXPECT_EQ(session::cp437_text_as_utf8("\x82\xAF\xDB"), "\u00E9\u00BB\u2588");
  // No byte of an applicant's reaches the terminal as a control.
  EXPECT_EQ(session::cp437_text_as_utf8("\x1B[2J\x07\x7F"), "\u2190[2J\u2022\u2302");
}

}  // namespace
