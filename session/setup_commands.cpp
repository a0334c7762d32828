// vexl-session open and vexl-session status (setup_commands.h): the set-up
// read from the system as it is, and the few changes `open` makes, each by
// the system's own tool (passwd, chpasswd, ssh-keygen, systemctl), found in
// the system's folders, never through PATH.
#include "session/setup_commands.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <shadow.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "session/exit_status.h"

namespace session {

namespace {

namespace fs = std::filesystem;

constexpr int kFaults = exit_status::setup_fault;
constexpr int kUsage = exit_status::usage;
constexpr int kNotRoot = exit_status::not_root;

constexpr std::string_view kOpenUsage =
    "usage: vexl-session open [appgen|reqgen] [--password | --password-stdin | --key FILE] [--web]";

// Each program, the account that runs it, and its web unit.
struct Service {
  std::string_view program;
  std::string_view account;
};
// The order of this table is relied on: the vector of accounts in check_setup is filled in the
// same order and shares its indexes, and the screen check names appgen's account as the range 0 to
// 1.
constexpr Service kServices[] = {{"appgen", "apply"}, {"reqgen", "request"}};

// The group of the programs' accounts and a BBS's account.
constexpr const char* kGroup = "vexl";
constexpr std::string_view kScreenFiles[] = {"intro.ans", "close.ans"};

// --- The system's tools -------------------------------------------------------------

std::string find_tool(std::string_view name) {
  // The first folder that holds an executable of that name wins. With no match the result is
  // empty, which run() refuses to start, so a caller that tests for a nonzero status sees a
  // missing tool as a failed one.
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + std::string(name);
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// The defaults describe a program that never started. Since status starts at -1, one test of
// `status != 0` covers a failed start, a death by signal and an ordinary failure; a child whose
// execv fails reports 127.
struct Ran {
  bool started = false;
  int status = -1;  // the exit status; -1 for a signal
  std::string out, err;
};

// Runs ARGV (its first word a full path), with INPUT on its standard input
// and its two output streams read back; with `on_this_terminal` it keeps
// the launcher's own standard streams instead (passwd asks there).
Ran run(const std::vector<std::string>& argv, std::string_view input = {}, bool on_this_terminal = false) {
  Ran ran;
  if (argv.empty() || argv[0].empty()) return ran;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec matters here: dup2 gives the child plain copies on 0, 1 and 2, while the
  // original ends vanish at execv. Were the child to keep the write end of its own input, it would
  // never see end of file there.
  if (!on_this_terminal &&
      (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0))
    return ran;
  // execv takes pointers to writable text ended by a null pointer, so the words are copied first.
  // Doing it before the fork leaves the child only dup2, execv and _exit to call.
  std::vector<std::string> copy = argv;
  std::vector<char*> words;
  for (std::string& w : copy) words.push_back(w.data());
  words.push_back(nullptr);
  // Text still held in cout is written now, so that it appears ahead of whatever the child prints
  // on the same terminal.
  std::cout.flush();
  const pid_t child = ::fork();
  if (child < 0) return ran;
  if (child == 0) {
    if (!on_this_terminal) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
    }
    ::execv(words[0], words.data());
    ::_exit(127);
  }
  ran.started = true;
  // The parent gives up the child's ends of the pipes. If it kept out[1] or err[1] open, the reads
  // below would never meet end of file, and the loop would wait forever.
  if (!on_this_terminal) {
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // What the tools here are given is a line or two: within a pipe's buffer.
    for (std::string_view rest = input; !rest.empty();) {
      const ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // A write may take only part of the text, so the loop goes on with what is left. Closing the
      // pipe afterwards is what tells the tool that its input has ended.
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(in[1]);
    // Both streams are watched together. Reading one to its end first could deadlock: the child
    // would block on the other once that pipe was full, and so never finish the first.
    pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* to[] = {&ran.out, &ran.err};
    int open_streams = 2;
    while (open_streams > 0) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and it is
        // the read returning 0 that ends the stream.
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ::close(fds[i].fd);
          // poll skips a negative descriptor and sets its revents to 0, so a finished stream stays
          // in the array without being read or closed twice.
          fds[i].fd = -1;
          --open_streams;
        } else {
          to[i]->append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
  }
  int status = 0;
  // The child is waited for only after its streams have ended, and a wait cut short by a signal is
  // repeated. An exit with 3 gives status 3, a death by signal -1.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// Without a newline, find gives npos and substr takes the whole text; empty text gives an empty
// line. Used to keep a tool's complaint to one line of the report.
std::string first_line(std::string_view text) {
  const std::size_t end = text.find('\n');
  return std::string(text.substr(0, end));
}

// --- The accounts ---------------------------------------------------------------------

struct Account {
  // Test this before using uid or gid: for a missing account both stay 0, which would otherwise
  // read as root.
  bool exists = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home, shell;
  bool in_group = false;
  bool has_password = false;
  int keys = 0;
};

std::optional<gid_t> group_id() {
  const group* g = ::getgrnam(kGroup);
  if (g == nullptr) return std::nullopt;
  return g->gr_gid;
}

// Counts the lines that are neither blank nor comments, without judging whether they are valid
// keys. A file holding `# laptop`, an empty line and one key line gives 1; a file that is missing
// or cannot be opened gives 0.
int key_count(const fs::path& file) {
  std::ifstream in(file);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t") != std::string::npos && line[line.find_first_not_of(" \t")] != '#') ++count;
  return count;
}

fs::path authorized_keys(const Account& account) { return fs::path(account.home) / ".ssh" / "authorized_keys"; }

// Gathers what the passwd, group and shadow databases say of one account, plus its key count. It
// is a snapshot, so open_command calls it again after a change. The shadow entry can be read only
// with root's rights, which run_setup_command asks for before anything else.
Account read_account(std::string_view name) {
  Account a;
  const std::string n(name);
  const passwd* pw = ::getpwnam(n.c_str());
  if (pw == nullptr) return a;
  a.exists = true;
  a.uid = pw->pw_uid;
  a.gid = pw->pw_gid;
  // The texts are copied into strings, because a later getpwnam or getpwuid call may overwrite the
  // record that pw points to.
  a.home = pw->pw_dir;
  a.shell = pw->pw_shell;
  if (const group* g = ::getgrnam(kGroup)) {
    // A group's member list need not name the accounts that have it as their primary group, so the
    // primary gid is compared first and the list is searched as well.
    a.in_group = a.gid == g->gr_gid;
    for (char** member = g->gr_mem; member != nullptr && *member != nullptr; ++member)
      if (n == *member) a.in_group = true;
  }
  // A hash, not "!..." (locked) or "*" (none): a password opens it.
  if (const spwd* sp = ::getspnam(n.c_str()))
    a.has_password = sp->sp_pwdp != nullptr && sp->sp_pwdp[0] != '\0' && sp->sp_pwdp[0] != '!' && sp->sp_pwdp[0] != '*';
  a.keys = key_count(authorized_keys(a));
  return a;
}

// Whether the account (its uid, its groups) has the rights BITS (read 4,
// write 2, run 1) on the file INFO describes, as the kernel would judge.
bool account_may(const Account& account, std::string_view name, const struct stat& info, unsigned bits) {
  if (account.uid == 0) return true;
  // Exactly one class of bits decides, as in the kernel: an owner is judged by the owner's bits
  // alone, even where group or others would be allowed more.
  if (info.st_uid == account.uid) return ((info.st_mode >> 6) & bits) == bits;
  std::vector<gid_t> groups(64);
  int count = static_cast<int>(groups.size());
  const std::string n(name);
  if (::getgrouplist(n.c_str(), account.gid, groups.data(), &count) >= 0) {
    groups.resize(static_cast<std::size_t>(count));
    // getgrouplist includes the primary gid passed to it. For mode 0640 and a file whose group is
    // in the list, 0640 >> 3 is 064, and 064 & 4 is 4, so reading (4) is granted; running (1)
    // gives 0 and is refused.
    if (std::find(groups.begin(), groups.end(), info.st_gid) != groups.end())
      return ((info.st_mode >> 3) & bits) == bits;
  }
  return (info.st_mode & bits) == bits;
}

// --- What status prints -----------------------------------------------------------------

struct Line {
  bool fault;
  std::string text;
};

// Collects the findings in the order of the checks. A single fault line makes clean() false, which
// settles the exit status of `status` and whether `open` prints its closing list.
struct Report {
  std::vector<Line> lines;
  void ok(std::string text) { lines.push_back({false, std::move(text)}); }
  void fault(std::string text) { lines.push_back({true, std::move(text)}); }
  bool clean() const {
    return std::none_of(lines.begin(), lines.end(), [](const Line& l) { return l.fault; });
  }
};

// The mask drops the file type and keeps the special bits: a folder's st_mode of 041770 becomes
// \"1770\". Four digits are the most it can leave, so they and the ending null fit in the buffer.
std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

// An id without a name is shown as its number, so a file left behind by a deleted account still
// gets a readable line.
std::string owner_text(const struct stat& info) {
  const passwd* pw = ::getpwuid(info.st_uid);
  const group* gr = ::getgrgid(info.st_gid);
  return (pw ? std::string(pw->pw_name) : std::to_string(info.st_uid)) + ":" +
         (gr ? std::string(gr->gr_name) : std::to_string(info.st_gid));
}

// This path is compared as plain text with an account's shell and with sshd's forced command, so
// another spelling of the same file, such as a symbolic link, counts as different.
std::string launcher_of(const Installation& at) { return (at.bindir / "vexl-session").string(); }

// A missing account ends the check, as nothing else about it can be known. A wrong shell and a
// missing group membership are separate faults, and the line on the ways in follows either way.
void check_account(Report& r, const Installation& at, const Service& s, const Account& a) {
  const std::string name(s.account);
  if (!a.exists) {
    r.fault("account " + name + " (runs " + std::string(s.program) +
            "): missing; the package makes it (apt-get install --reinstall vexl)");
    return;
  }
  const std::string launcher = launcher_of(at);
  if (a.shell != launcher)
    r.fault("account " + name + ": its shell is " + a.shell + ", not the launcher (usermod --shell " + launcher + " " +
            name + ")");
  if (!a.in_group) r.fault("account " + name + ": not in group vexl (adduser " + name + " vexl)");
  // Builds the phrase from what is there: a password and two keys give \"a password and 2 keys\",
  // one key alone gives \"1 key\". An account with neither is reported as closed, which is not a
  // fault.
  std::string way_in;
  if (a.has_password) way_in = "a password";
  if (a.keys > 0)
    way_in += std::string(way_in.empty() ? "" : " and ") + std::to_string(a.keys) + " key" + (a.keys == 1 ? "" : "s");
  r.ok("account " + name + ": runs " + std::string(s.program) + ", home " + a.home + "; " +
       (way_in.empty() ? "closed (vexl-session open " + std::string(s.program) + " opens it)" : "open with " + way_in));
}

// A spool or the run folder, and the account that must own it (none to
// check when that account is missing).
struct Owner {
  // False when the account is missing; its uid is then only the default 0 and must not be compared
  // with the folder's owner.
  bool known;
  uid_t uid;
  std::string name;
};

void check_folder(Report& r, const std::string& what, const fs::path& path, const Owner& owner) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    r.fault(what + " " + path.string() + ": " + std::strerror(errno));
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    r.fault(what + " " + path.string() + ": not a folder");
    return;
  }
  const std::optional<gid_t> vexl = group_id();
  const bool fine_owner = !owner.known || info.st_uid == owner.uid;
  // If the group vexl does not exist, the folder's group cannot be vexl, and any group permission
  // on it is then a fault.
  const auto mode = folder_mode_fault(info.st_mode, vexl && info.st_gid == *vexl);
  const std::string seen = what + " " + path.string() + ": " + owner_text(info) + " " + octal(info.st_mode);
  // Owner and mode are judged apart, so one folder can give two fault lines, each with its own
  // remedy. The ok line appears only when neither is wrong.
  if (!fine_owner) r.fault(seen + ", not " + owner.name + "'s (chown " + owner.name + " " + path.string() + ")");
  if (mode) r.fault(seen + ", " + *mode + " (chgrp vexl " + path.string() + " && chmod 1770 " + path.string() + ")");
  if (fine_owner && !mode) r.ok(seen);
}

// Judges sshd by the settings it works out itself rather than by reading its configuration files.
// ACCOUNTS must run parallel to kServices, since one index is used for both.
void check_sshd(Report& r, const Installation& at, const Settings& settings, const std::vector<Account>& accounts) {
  const std::string sshd = find_tool("sshd");
  if (sshd.empty()) {
    r.fault("sshd: not installed (apt-get install openssh-server)");
    return;
  }
  const std::string launcher = launcher_of(at);
  for (std::size_t i = 0; i < std::size(kServices); ++i) {
    const std::string name(kServices[i].account);
    // `-T` prints the effective settings, and `-C` names the connection for which Match blocks are
    // resolved, so what comes back is what a login as this account would meet.
    const Ran ran = run({sshd, "-T", "-C", "user=" + name + ",host=localhost,addr=127.0.0.1"});
    if (ran.status != 0) {
      r.fault("sshd -T for " + name + ": " + first_line(ran.err));
      return;
    }
    const auto seen = parse_sshd_settings(ran.out);
    const auto faults = sshd_faults_for_account(seen, name, launcher, accounts[i].has_password);
    for (const std::string& f : faults)
      r.fault("sshd for " + name + ": " + f +
              " (the drop-in /etc/ssh/sshd_config.d/vexl.conf, Match User apply,request)");
    if (faults.empty()) r.ok("sshd for " + name + ": forced command " + launcher + ", no forwarding");
    // MaxStartups applies to the whole server, so it is looked at once, with the first account.
    // With max_sessions at 100, `10:30:100` begins at 10 and is a fault, while `100:30:200` begins
    // at 100 and passes. A value that is absent or not understood adds no line.
    if (i == 0) {
      const auto startups = seen.find("maxstartups");
      const std::optional<long> begin = startups == seen.end() ? std::nullopt : max_startups_begin(startups->second);
      if (begin && *begin < settings.max_sessions)
        r.fault("sshd: MaxStartups " + startups->second + " drops new connections once " + std::to_string(*begin) +
                " are logging in, fewer than max_sessions " + std::to_string(settings.max_sessions) +
                " (MaxStartups 100:30:200 in /etc/ssh/sshd_config, above any Match)");
      else if (begin)
        r.ok("sshd: MaxStartups " + startups->second + " for max_sessions " + std::to_string(settings.max_sessions));
    }
  }
  // Any other account: sshd as it would be without the drop-in.
  const Ran other = run({sshd, "-T", "-C", "user=root,host=localhost,addr=127.0.0.1"});
  // A failed run may leave nothing to parse, which gives an empty map; the status is tested below
  // as well, so a failure here adds no line to the report.
  const auto seen = parse_sshd_settings(other.out);
  const auto forced = seen.find("forcecommand");
  if (other.status == 0 && forced != seen.end() && forced->second == launcher)
    r.fault("sshd for root: forced into the launcher too: a Match block left open before the drop-in's end");
}

// This folder exists only where systemd is the running init, so a container that merely has
// systemctl installed does not count.
bool systemd_runs() { return ::access("/run/systemd/system", F_OK) == 0; }

fs::path web_options_file(const Installation& at, std::string_view program) {
  return at.sysconfdir / "vexl" / ("web-" + std::string(program) + ".conf");
}

// An options file that cannot be read gives empty text, and the address then keeps WebAddress's
// defaults. A listen value with a colon in it is an IPv6 address and gets brackets, or its colons
// would run into the port's. A given origin is put first, with the local address after it.
std::string web_link(const Installation& at, std::string_view program) {
  std::ifstream in(web_options_file(at, program), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const WebAddress where = web_address(text);
  const bool v6 = where.listen.find(':') != std::string::npos;
  const std::string local =
      "http://" + (v6 ? "[" + where.listen + "]" : where.listen) + ":" + std::to_string(where.port) + "/";
  return where.origin.empty() ? local : where.origin + "/ (vexl-web on " + local + ")";
}

std::string unit_of(std::string_view program) { return "vexl-web@" + std::string(program) + ".service"; }

void check_web(Report& r, const Installation& at) {
  // The unit file is looked for under the installation's own prefix: a bindir of /usr/bin leads to
  // /usr/lib/systemd/system.
  const fs::path unit = at.bindir.parent_path() / "lib" / "systemd" / "system" / "vexl-web@.service";
  if (::access(unit.c_str(), R_OK) != 0) {
    r.fault("web: " + unit.string() + ": " + std::strerror(errno));
    return;
  }
  const std::string systemctl = find_tool("systemctl");
  for (const Service& s : kServices) {
    const std::string name = unit_of(s.program);
    if (::access(web_options_file(at, s.program).c_str(), R_OK) != 0) {
      r.fault("web " + name + ": " + web_options_file(at, s.program).string() + ": " + std::strerror(errno));
      continue;
    }
    // Not having systemd is reported as ok, with the way to start the program by hand, so a
    // machine without it can still pass.
    if (!systemd_runs() || systemctl.empty()) {
      r.ok("web " + name + ": systemd is not running here (vexl-web " + std::string(s.program) + " by hand, as " +
           std::string(s.account) + ")");
      continue;
    }
    // systemctl answers both questions by its exit status, 0 meaning yes. Enabled and active are
    // independent: only enabled without active is a fault, a unit started by hand counts as
    // running, and neither is simply not enabled.
    const bool enabled = run({systemctl, "is-enabled", "--quiet", name}).status == 0;
    const bool active = run({systemctl, "is-active", "--quiet", name}).status == 0;
    if (enabled && !active)
      r.fault("web " + name + ": enabled but not running (journalctl -u " + name + ")");
    else if (enabled || active)
      r.ok("web " + name + ": running, " + web_link(at, s.program));
    else
      r.ok("web " + name + ": not enabled (vexl-session open " + std::string(s.program) + " --web)");
  }
}

// FIRST and LAST bound a half-open range of indexes into both ACCOUNTS and kServices. BITS is 4
// for a file to read and 1 for one to run, and it also chooses the wording of the fault.
void check_file_for_accounts(Report& r, const std::string& what, const fs::path& path, unsigned bits,
                             const std::vector<Account>& accounts, std::size_t first, std::size_t last) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    r.fault(what + " " + path.string() + ": " + std::strerror(errno));
    return;
  }
  if (!S_ISREG(info.st_mode)) {
    r.fault(what + " " + path.string() + ": not a file");
    return;
  }
  for (std::size_t i = first; i < last; ++i) {
    // Missing accounts are passed over, as check_account has already reported them. The first
    // account that is refused ends the check, so one file gives one line.
    if (accounts[i].exists && !account_may(accounts[i], kServices[i].account, info, bits)) {
      r.fault(what + " " + path.string() + ": " + owner_text(info) + " " + octal(info.st_mode) + ", which " +
              std::string(kServices[i].account) + " cannot " + (bits == 1 ? "run" : "read"));
      return;
    }
  }
  // Size matters only for the files that are read, which here are the screens; a program to be run
  // is not held to it.
  if (bits == 4 && info.st_size == 0) {
    r.fault(what + " " + path.string() + ": empty (appgen would show a black screen)");
    return;
  }
  r.ok(what + " " + path.string());
}

// Runs the whole examination and changes nothing. `status` prints the result in full, while `open`
// runs it after its changes and prints the faults alone.
Report check_setup(const Installation& at) {
  Report r;
  const SettingsRead read = read_settings(at.settings_file());
  if (!read)
    r.fault("settings: " + read.why());
  else
    r.ok("settings: " + at.settings_file().string());
  // With settings that cannot be read, the rest is judged by the defaults.
  const Settings settings = read ? *read : Settings{};

  if (!group_id()) r.fault("group vexl: missing (addgroup --system vexl)");
  std::vector<Account> accounts;
  // Both accounts are read before any check, because the folders, sshd and the files are all
  // judged against them. A missing account still takes its place in the vector, which keeps the
  // indexes in step.
  for (const Service& s : kServices) accounts.push_back(read_account(s.account));
  for (std::size_t i = 0; i < std::size(kServices); ++i) check_account(r, at, kServices[i], accounts[i]);
  for (std::size_t i = 0; i < std::size(kServices); ++i) {
    const Service& s = kServices[i];
    check_folder(r, std::string(s.program) + "_spool", settings.spool(s.program),
                 Owner{accounts[i].exists, accounts[i].uid, std::string(s.account)});
  }
  // Unlike the spools, the run folder is shared by both accounts, so root must own it and the
  // accounts reach it through the group.
  check_folder(r, "run_dir", settings.run_dir, Owner{true, 0, "root"});
  check_sshd(r, at, settings, accounts);
  check_web(r, at);
  for (std::string_view name : kScreenFiles)
    check_file_for_accounts(r, "screen", at.art_dir() / name, 4, accounts, 0, 1);
  if (settings.notify.empty()) {
    r.ok("notify: none");
  } else if (!fs::path(settings.notify).is_absolute()) {
    r.fault("notify " + settings.notify + ": not a full path");
  } else {
    // Either program may finish a run and start this one, so both accounts must be able to run it;
    // the screens above are checked for the first account alone.
    check_file_for_accounts(r, "notify", settings.notify, 1, accounts, 0, std::size(kServices));
  }
  return r;
}

void print(const Report& r, bool faults_only) {
  for (const Line& line : r.lines)
    if (line.fault || !faults_only) std::cout << (line.fault ? "FAULT " : "ok    ") << line.text << '\n';
  std::cout.flush();
}

int status_command(const Installation& at) {
  const Report r = check_setup(at);
  print(r, false);
  if (r.clean()) {
    std::cout << "No fault.\n" << std::flush;
    return exit_status::done;
  }
  return kFaults;
}

// --- open ---------------------------------------------------------------------------------

struct OpenRequest {
  // The pointers lead into kServices, which lasts as long as the program, so the request can be
  // copied freely.
  std::vector<const Service*> services;
  enum class WayIn { None, AskPassword, PasswordFromStdin, Key } way_in = WayIn::None;
  std::string key_file;
  bool web = false;
};

std::optional<OpenRequest> read_open_arguments(const std::vector<std::string_view>& args) {
  OpenRequest request;
  // Starts at 1 because args[0] is the verb itself. Options and program names may come in any
  // order.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    using WayIn = OpenRequest::WayIn;
    // Accepts only the first way in. A second one, even the same option repeated, makes the whole
    // command a usage error instead of letting the later one win.
    const auto way = [&](WayIn w) {
      if (request.way_in != WayIn::None) return false;
      request.way_in = w;
      return true;
    };
    if (a == "--web") {
      request.web = true;
    } else if (a == "--password") {
      if (!way(WayIn::AskPassword)) return std::nullopt;
    } else if (a == "--password-stdin") {
      if (!way(WayIn::PasswordFromStdin)) return std::nullopt;
    } else if (a == "--key" && i + 1 < args.size()) {
      if (!way(WayIn::Key)) return std::nullopt;
      // Takes the next argument whatever it looks like. A `--key` at the very end does not reach
      // this branch; it falls through to the program names, matches none and is refused.
      request.key_file = std::string(args[++i]);
    } else {
      const auto s = std::find_if(std::begin(kServices), std::end(kServices),
                                  [&](const Service& service) { return service.program == a; });
      // An unknown word and a program named twice are both refused, so each account is worked on
      // at most once.
      if (s == std::end(kServices) ||
          std::find(request.services.begin(), request.services.end(), s) != request.services.end())
        return std::nullopt;
      request.services.push_back(s);
    }
  }
  if (request.services.empty())
    for (const Service& s : kServices) request.services.push_back(&s);
  // Without a way in named, and without --web alone, a password is asked.
  if (request.way_in == OpenRequest::WayIn::None && !request.web) request.way_in = OpenRequest::WayIn::AskPassword;
  // `open` alone becomes both programs with a password asked for each; `open appgen --web` becomes
  // appgen with no way in, only its web unit.
  return request;
}

// The result is false whatever the text, so a caller can report and fail in one statement, or
// assign the result to its own flag.
bool tell_fault(const std::string& text) {
  std::cerr << "vexl-session open: " << text << std::endl;
  return false;
}

// The password from standard input: its first line, which must not be empty.
std::optional<std::string> password_from_stdin() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  // Input with Windows line ends would otherwise leave a carriage return as part of the password:
  // `abc\r` becomes `abc`. A line holding nothing else is then empty and refused.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line.find('\0') != std::string::npos) return std::nullopt;
  return line;
}

bool set_password(std::string_view account, const std::string& password) {
  // chpasswd reads `name:password` lines. The password goes through the pipe and not among the
  // arguments, where other accounts could see it in the process list. It comes from getline and
  // has no newline, so it cannot add a second record.
  const Ran ran = run({find_tool("chpasswd")}, std::string(account) + ":" + password + "\n");
  if (ran.status != 0) return tell_fault("chpasswd for " + std::string(account) + ": " + first_line(ran.err));
  return true;
}

bool ask_password(std::string_view account) {
  std::cout << "The password for " << account << ", which the group publishes:\n" << std::flush;
  // passwd talks to the terminal itself, so nothing is captured, and the message below can only
  // say that it failed; passwd has already shown its reason.
  const Ran ran = run({find_tool("passwd"), std::string(account)}, {}, true);
  if (ran.status != 0) return tell_fault("passwd " + std::string(account) + " did not set a password");
  return true;
}

// Adds the keys of FILE that the account has not got yet; the folder and
// the file are root's, so that the account can change neither.
bool add_keys(const Account& account, const std::string& file) {
  const Ran check = run({find_tool("ssh-keygen"), "-l", "-f", file});
  if (check.status != 0)
    return tell_fault(file + ": not a public key file (" + first_line(check.err + check.out) + ")");
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A second test is needed because ssh-keygen -l can also accept a private key file. Both tests
  // come before anything is written, so a refused file leaves the account as it was.
  const std::optional<std::vector<std::string>> keys = public_key_lines(text);
  if (!keys) return tell_fault(file + ": not a file of public keys alone (for a key pair, give its .pub file)");
  const fs::path keys_file = authorized_keys(account);
  std::error_code error;
  fs::create_directories(keys_file.parent_path(), error);
  if (error) return tell_fault(keys_file.parent_path().string() + ": " + error.message());
  ::chmod(keys_file.parent_path().c_str(), 0755);
  // The present lines are read before the file is opened for appending. They are compared as whole
  // lines, so the same key with another comment counts as new.
  std::ifstream had_in(keys_file);
  std::vector<std::string> had;
  for (std::string line; std::getline(had_in, line);) had.push_back(line);
  // With this mask a file made here starts as 0644 whatever mask the launcher was given; the old
  // mask is put back as soon as the file is open.
  const mode_t old_umask = ::umask(022);
  std::ofstream out(keys_file, std::ios::app);
  ::umask(old_umask);
  for (const std::string& key : *keys)
    if (std::find(had.begin(), had.end(), key) == had.end()) out << key << '\n';
  // Closing writes out what is still buffered, so a full disk shows up in the test that follows.
  // Without it the failure would come unseen in the destructor.
  out.close();
  if (!out) return tell_fault(keys_file.string() + ": " + std::strerror(errno));
  // sshd accepts a key file owned by root, and mode 0644 lets it be read with the account's
  // rights. This is also applied to a file that was there before.
  if (::chown(keys_file.c_str(), 0, 0) != 0 || ::chmod(keys_file.c_str(), 0644) != 0)
    return tell_fault(keys_file.string() + ": " + std::strerror(errno));
  return true;
}

bool enable_web(std::string_view program) {
  const std::string systemctl = find_tool("systemctl");
  if (!systemd_runs() || systemctl.empty())
    return tell_fault("systemd is not running here: " + unit_of(program) + " cannot be enabled");
  // `--now` starts the unit at once as well as enabling it for the next boot.
  const Ran ran = run({systemctl, "enable", "--now", unit_of(program)});
  if (ran.status != 0) return tell_fault("systemctl enable --now " + unit_of(program) + ": " + first_line(ran.err));
  return true;
}

std::string host_name() {
  // The array starts as zeros and the call is given one byte less, so the name is ended by a null
  // even if it had to be cut short.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "this-host";
  return name;
}

// Works in three stages: the arguments and the password are settled before anything changes, then
// each account is opened on its own, then the whole set-up is checked again. Usage errors come
// only from the first stage.
int open_command(const Installation& at, const std::vector<std::string_view>& args) {
  const std::optional<OpenRequest> request = read_open_arguments(args);
  if (!request) {
    std::cerr << kOpenUsage << std::endl;
    return kUsage;
  }
  std::optional<std::string> password;
  if (request->way_in == OpenRequest::WayIn::AskPassword && ::isatty(STDIN_FILENO) == 0) {
    tell_fault("no terminal to ask a password on: give it with --password-stdin, or a key with --key FILE");
    return kUsage;
  }
  if (request->way_in == OpenRequest::WayIn::PasswordFromStdin) {
    // Standard input can be read only once, so the password is taken before the loop, and the same
    // one is set for each program named.
    password = password_from_stdin();
    if (!password) {
      tell_fault("no password on standard input (one line, not empty)");
      return kUsage;
    }
  }
  bool all_done = true;
  std::vector<std::string> open_lines;
  for (const Service* s : request->services) {
    const std::string name(s->account), program(s->program);
    const Account account = read_account(name);
    // Only the package's own account is touched: one whose shell is the
    // launcher, so that no other account of that name ever gets a password.
    if (!account.exists || account.shell != launcher_of(at)) {
      // tell_fault returns false, which marks the command as failed, and the loop goes on: one
      // unusable account does not keep the other from being opened.
      all_done = tell_fault("account " + name + " is missing or its shell is not " + launcher_of(at) +
                            " (vexl-session status)");
      continue;
    }
    bool done = true;
    switch (request->way_in) {
      case OpenRequest::WayIn::AskPassword:
        done = ask_password(name);
        break;
      case OpenRequest::WayIn::PasswordFromStdin:
        done = set_password(name, *password);
        break;
      case OpenRequest::WayIn::Key:
        done = add_keys(account, request->key_file);
        break;
      case OpenRequest::WayIn::None:
        break;
    }
    all_done = all_done && done;
    // The account is read again to list what is really open now. A way in that existed before is
    // listed too, even if the step just tried has failed.
    const Account now = read_account(name);
    if (now.has_password || now.keys > 0)
      open_lines.push_back(program + " over SSH: ssh -t " + name + "@" + host_name() + "  (" +
                           (now.has_password ? "the published password" : "") +
                           (now.has_password && now.keys > 0 ? " or " : "") +
                           (now.keys > 0 ? std::to_string(now.keys) + " key" + (now.keys == 1 ? "" : "s") : "") + ")");
    if (request->web) {
      // The web unit is tried even when the way in has failed, and its line is added only if
      // systemctl succeeded.
      const bool web = enable_web(program);
      all_done = all_done && web;
      if (web)
        open_lines.push_back(program + " on the web: " + web_link(at, program) +
                             "  (for the public, behind a proxy with TLS and --origin: vexl-web(1))");
    }
  }
  if (open_lines.empty()) {
    std::cout << "Nothing is open.\n";
  } else {
    std::cout << "Open now:\n";
    for (const std::string& line : open_lines) std::cout << "  " << line << '\n';
  }
  // The faults found here are shown but leave the exit status alone: that depends on whether the
  // requested steps were done.
  const Report r = check_setup(at);
  if (!r.clean()) {
    std::cout << "Still to put right (vexl-session status):\n";
    print(r, true);
  }
  std::cout.flush();
  return all_done ? exit_status::done : kFaults;
}

}  // namespace

bool is_setup_command(std::string_view verb) { return verb == "open" || verb == "status"; }

// ARGS must hold at least the verb. Whatever is not `status` is handled as `open`, so the caller
// has to ask is_setup_command first.
int run_setup_command(const Installation& at, const std::vector<std::string_view>& args) {
  // Tested before the verb is looked at, since `status` too needs root: to read the shadow entries
  // and to ask sshd for its settings.
  if (::getuid() != 0) {
    std::cerr << "vexl-session " << args[0] << ": for root only (sudo vexl-session " << args[0] << ")" << std::endl;
    return kNotRoot;
  }
  if (args[0] == "status") {
    if (args.size() != 1) {
      std::cerr << "usage: vexl-session status" << std::endl;
      return kUsage;
    }
    return status_command(at);
  }
  return open_command(at, args);
}

// --- What the checks judge by ---------------------------------------------------

std::map<std::string, std::string> parse_sshd_settings(std::string_view text) {
  std::map<std::string, std::string> values;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    // Splits at the first blank only, so a value may contain more: `forcecommand /a/b c` gives the
    // value `/a/b c`. A line without a blank is skipped.
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    values.emplace(line.substr(0, blank), line.substr(blank + 1));  // the first of a repeated keyword
  }
  return values;
}

std::vector<std::string> sshd_faults_for_account(const std::map<std::string, std::string>& sshd,
                                                 std::string_view account, const std::string& launcher,
                                                 bool has_password) {
  // A keyword that sshd did not print reads as empty text, which matches none of the wanted values
  // and so counts as a fault, not as a pass.
  const auto value = [&](const std::string& key) {
    const auto found = sshd.find(key);
    return found == sshd.end() ? std::string() : found->second;
  };
  std::vector<std::string> faults;
  if (value("forcecommand") != launcher)
    faults.push_back("forced command " + (value("forcecommand").empty() ? "none" : value("forcecommand")) + ", not " +
                     launcher);
  if (value("disableforwarding") != "yes") faults.push_back("forwarding not disabled");
  if (value("permittty") != "yes") faults.push_back("no terminal allowed (PermitTTY)");
  // Refusing passwords is wrong only for an account that has one; with keys alone,
  // `passwordauthentication no` is accepted.
  if (has_password && value("passwordauthentication") != "yes")
    faults.push_back(std::string(account) + " has a password, but sshd takes none (PasswordAuthentication)");
  return faults;
}

std::optional<long> max_startups_begin(std::string_view value) {
  const std::string_view first = value.substr(0, value.find(':'));
  // Nine digits at most keep the number within even a 32-bit long (999999999 is below 2147483647),
  // so stol cannot throw. `10:30:100` gives 10, and so does a plain `10`; an empty or non-numeric
  // start gives nothing.
  if (first.empty() || first.size() > 9 || first.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return std::stol(std::string(first));
}

std::optional<std::string> folder_mode_fault(unsigned mode, bool group_is_vexl) {
  // The tests run in order and only the first fault is returned. With group vexl, 1770 passes all
  // four and 0770 fails the last for want of the sticky bit; 0700 passes with any group, since the
  // group has no rights.
  const unsigned bits = mode & 07777;
  if ((bits & 0700) != 0700) return std::string("its owner cannot write it");
  if ((bits & 0007) != 0) return std::string("open to every account");
  if ((bits & 0070) != 0 && !group_is_vexl) return std::string("open to a group other than vexl");
  if ((bits & 0070) != 0 && (bits & 01000) == 0)
    return std::string("not sticky (one run could remove another's folder)");
  return std::nullopt;
}

// All or nothing: one line that does not look like a public key refuses the whole file, so
// add_keys never writes part of it. The lines returned have lost their leading blanks and any
// carriage return.
std::optional<std::vector<std::string>> public_key_lines(std::string_view file) {
  std::vector<std::string> keys;
  std::istringstream in{std::string(file)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The key's type is its first word, or the second after the options.
    std::istringstream words(line.substr(start));
    // Two words are read because options may come first: in `restrict ssh-ed25519 ...` the second
    // word is the type. With a single word on the line, second stays empty and matches no type.
    std::string first, second;
    words >> first >> second;
    const auto is_type = [](const std::string& w) {
      for (std::string_view type : {"ssh-", "ecdsa-sha2-", "sk-ssh-", "sk-ecdsa-sha2-"})
        if (w.starts_with(type)) return true;
      return false;
    };
    if (line.find("PRIVATE KEY") != std::string::npos || (!is_type(first) && !is_type(second)) ||
        line.find('\0') != std::string::npos)
      return std::nullopt;
    keys.push_back(line.substr(start));
  }
  // A file of blank lines and comments alone is refused too, so a caller that gets a list can
  // count on at least one key.
  if (keys.empty()) return std::nullopt;
  return keys;
}

// Picks three options out of the launcher line of the web unit's options file and passes over the
// rest. For --listen and --port the last one given wins, for --origin the first.
WebAddress web_address(std::string_view options_file) {
  WebAddress where;
  std::istringstream in{std::string(options_file)};
  for (std::string line; std::getline(in, line);) {
    constexpr std::string_view key = "VEXL_WEB_OPTIONS=";
    // Only a line that begins with the key exactly is used, so a commented-out or indented one is
    // ignored.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream words(line.substr(key.size()));
    for (std::string word; words >> word;) {
      std::string next;
      if (word == "--listen" && words >> next) where.listen = next;
      if (word == "--origin" && words >> next && where.origin.empty()) where.origin = next;
      // The digits are checked before stol, which therefore neither throws nor overflows. A port
      // that fails the test leaves the earlier value or the default in place.
      if (word == "--port" && words >> next && !next.empty() && next.size() <= 5 &&
          next.find_first_not_of("0123456789") == std::string::npos)
        where.port = std::stol(next);
    }
  }
  return where;
}

}  // namespace session
