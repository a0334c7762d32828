// What `vexl-session status` judges the system by: a folder's mode, sshd's
// settings for an account, MaxStartups, and a web unit's address. The
// whole commands run against the installed package in install_test.sh.
#include <gtest/gtest.h>

#include <string>

#include "session/setup_commands.h"

namespace {

TEST(FolderMode, OwnerAloneOrStickyForVexl) {
  struct Case {
    unsigned mode;
    bool group_is_vexl;
    const char* fault;  // nullptr: fine
  };
  const Case cases[] = {
      {01770, true, nullptr},  // the package's spools and run folder
      {0700, false, nullptr},  // a spool made by hand for its account alone
      {0700, true, nullptr},
      {01700, false, nullptr},
      {03770, true, nullptr},  // setgid beside the sticky bit
      {0755, false, "open to every account"},
      {01777, true, "open to every account"},
      {0701, false, "open to every account"},
      {0770, true, "not sticky (one run could remove another's folder)"},
      {01770, false, "open to a group other than vexl"},
      {0750, false, "open to a group other than vexl"},
      {0500, false, "its owner cannot write it"},
      {0600, false, "its owner cannot write it"},
  };
  for (const Case& c : cases) {
    const auto fault = session::folder_mode_fault(040000 | c.mode, c.group_is_vexl);
    if (c.fault == nullptr)
      EXPECT_FALSE(fault) << std::oct << c.mode << ": " << *fault;
    else
      EXPECT_EQ(fault.value_or("fine"), c.fault) << std::oct << c.mode;
  }
}

// sshd -T as OpenSSH prints it, keywords repeated where they take several.
constexpr const char* kForAccount =
    "port 22\n"
    "hostkey /etc/ssh/ssh_host_rsa_key\n"
    "hostkey /etc/ssh/ssh_host_ed25519_key\n"
    "passwordauthentication yes\n"
    "permittty yes\n"
    "maxstartups 10:30:100\n"
    "disableforwarding yes\n"
    "subsystem sftp /usr/lib/openssh/sftp-server\n"
    "forcecommand /usr/bin/vexl-session\n";

std::string with(std::string text, const std::string& line, const std::string& instead) {
  text.replace(text.find(line), line.size(), instead);
  return text;
}

TEST(SshdSettings, TheDropInAsSshdGivesIt) {
  const auto seen = session::parse_sshd_settings(kForAccount);
  EXPECT_EQ(seen.at("hostkey"), "/etc/ssh/ssh_host_rsa_key") << "the first of a repeated keyword";
  EXPECT_EQ(seen.at("subsystem"), "sftp /usr/lib/openssh/sftp-server") << "a value with blanks";

  struct Case {
    std::string text;
    bool has_password;
    std::vector<std::string> faults;
  };
  const std::string launcher = "/usr/bin/vexl-session";
  const Case cases[] = {
      {kForAccount, true, {}},
      {with(kForAccount, "passwordauthentication yes", "passwordauthentication no"), false, {}},
      {with(kForAccount, "passwordauthentication yes", "passwordauthentication no"),
       true,
       {"apply has a password, but sshd takes none (PasswordAuthentication)"}},
      {with(kForAccount, "forcecommand /usr/bin/vexl-session", "forcecommand none"),
       false,
       {"forced command none, not /usr/bin/vexl-session"}},
      {with(kForAccount, "forcecommand /usr/bin/vexl-session", "forcecommand /usr/bin/vexl-session list"),
       false,
       {"forced command /usr/bin/vexl-session list, not /usr/bin/vexl-session"}},
      {with(kForAccount, "forcecommand /usr/bin/vexl-session\n", ""),
       false,
       {"forced command none, not /usr/bin/vexl-session"}},
      {with(with(kForAccount, "disableforwarding yes", "disableforwarding no"), "permittty yes", "permittty no"),
       false,
       {"forwarding not disabled", "no terminal allowed (PermitTTY)"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(session::sshd_faults_for_account(session::parse_sshd_settings(c.text), "apply", launcher, c.has_password),
              c.faults)
        << c.text;
}

TEST(SshdSettings, MaxStartupsBegin) {
  struct Case {
    const char* value;
    std::optional<long> begin;
  };
  const Case cases[] = {{"10:30:100", 10},          {"100:30:200", 100},       {"20", 20},
                        {"", std::nullopt},         {":30:100", std::nullopt}, {"ten", std::nullopt},
                        {"-1:30:100", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(session::max_startups_begin(c.value), c.begin) << c.value;
}

TEST(KeyFile, PublicKeysAloneAreTaken) {
  const std::string ed = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB6Qn4t0 caller@home";
  const std::string rsa = "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQC7 other";
  const std::string restricted = "restrict,pty " + ed;
  const std::string sk = "sk-ssh-ed25519@openssh.com AAAAGnNrLXNzaC1lZDI1NTE5 key";
  struct Case {
    std::string file;
    std::optional<std::vector<std::string>> keys;
  };
  const Case cases[] = {
      {ed + "\n", std::vector{ed}},
      {"# the group's callers\n\n" + ed + "\r\n  " + rsa + "\n", std::vector{ed, rsa}},
      {restricted + "\n", std::vector{restricted}},
      {sk + "\n", std::vector{sk}},
      {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n-----END OPENSSH PRIVATE KEY-----\n",
       std::nullopt},
      {ed + "\n-----BEGIN OPENSSH PRIVATE KEY-----\n", std::nullopt},
      {ed + "\nmax_sessions=32\n", std::nullopt},
      {"", std::nullopt},
      {"# only a comment\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(session::public_key_lines(c.file), c.keys) << c.file;
}

TEST(WebAddress, FromTheUnitsOptionsFile) {
  struct Case {
    const char* file;
    const char* listen;
    long port;
    const char* origin = "";
  };
  const Case cases[] = {
      {"# where it listens\nVEXL_WEB_OPTIONS=--listen 127.0.0.1 --port 8081\n", "127.0.0.1", 8081},
      {"VEXL_WEB_OPTIONS=--port 9000 --listen ::1\n", "::1", 9000},
      {"VEXL_WEB_OPTIONS=\n", "127.0.0.1", 8080},
      {"", "127.0.0.1", 8080},
      {"# VEXL_WEB_OPTIONS=--port 1\nVEXL_WEB_OPTIONS=--port 80x\n", "127.0.0.1", 8080},
      {"VEXL_WEB_OPTIONS=--port 8080 --origin https://apply.example.org --origin https://b.example.org\n", "127.0.0.1",
       8080, "https://apply.example.org"},
  };
  for (const Case& c : cases) {
    const session::WebAddress where = session::web_address(c.file);
    EXPECT_EQ(where.listen, c.listen) << c.file;
    EXPECT_EQ(where.port, c.port) << c.file;
    EXPECT_EQ(where.origin, c.origin) << c.file;
  }
}

}  // namespace
