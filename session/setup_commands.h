// The sysop's two set-up verbs of the launcher, for root alone:
//
//   vexl-session open [appgen|reqgen] [--password | --password-stdin | --key FILE] [--web]
//       opens the programs' accounts (both unless one is named): a password
//       asked for (passwd), read from standard input, or a public key file
//       added to the account's authorized_keys; --web enables and starts
//       the web front's units. Prints what is now open and how to reach it.
//   vexl-session status
//       the whole set-up, one line a part, each fault on a line of its own
//       with what puts it right; status 1 when there is one.
//
// What they look at: the accounts apply and request, the vexl group, the
// spools and the run folder the settings name, sshd's settings as sshd
// itself gives them (sshd -T), the web units, the screen files and notify.
// The pure parts below are what the checks judge by.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/settings.h"

namespace session {

// Whether `verb` is one of the set-up verbs.
bool is_setup_command(std::string_view verb);

// Runs `vexl-session ARGS...` for a set-up verb (ARGS[0] is the verb);
// answers the launcher's exit status.
int run_setup_command(const Installation& at, const std::vector<std::string_view>& args);

// --- What the checks judge by ---------------------------------------------------

// sshd -T's output (lines of "keyword value") as keyword → value.
std::map<std::string, std::string> parse_sshd_settings(std::string_view text);

// What is wrong, for ACCOUNT, with the settings sshd gives it (the
// forced command must be LAUNCHER, forwarding off, a terminal allowed, and
// passwords taken when the account has one); empty when nothing is.
std::vector<std::string> sshd_faults_for_account(const std::map<std::string, std::string>& sshd,
                                                 std::string_view account, const std::string& launcher,
                                                 bool has_password);

// How many connections still logging in sshd takes before it drops some:
// the first number of MaxStartups ("10:30:100" → 10, "20" → 20).
std::optional<long> max_startups_begin(std::string_view value);

// What is wrong with a spool's or the run folder's mode (the permission
// bits and sticky bit), given whether its group is vexl: the owner may do
// everything, others nothing; the group, when it has any right, must be
// vexl and the folder sticky. Empty when nothing is.
std::optional<std::string> folder_mode_fault(unsigned mode, bool group_is_vexl);

// The lines `open --key` adds from a key file: each line that is not blank
// nor a comment, when every one is a public key (its type the first word,
// or the second after options); nothing when any is not (a private key
// above all, which must never land in a file others read) or none is there.
std::optional<std::vector<std::string>> public_key_lines(std::string_view file);

// Where a web unit listens, from its options file's text (the line
// VEXL_WEB_OPTIONS=... with --listen ADDRESS, --port PORT and --origin
// ORIGIN, as vexl-web takes them; vexl-web's defaults where they are left
// out).
struct WebAddress {
  std::string listen = "127.0.0.1";
  long port = 8080;
  std::string origin;  // the first --origin: the page's public name, if given
};
WebAddress web_address(std::string_view options_file);

}  // namespace session
