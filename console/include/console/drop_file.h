// The DOOR32.SYS drop file that BBS software writes for a door: eleven
// lines, of which the door reads the four it acts on.
//
//   1 comm type: 0 local, 1 serial, 2 telnet    7 the user's alias
//   2 the comm or socket handle                 8 security level
//   3 baud rate                                 9 minutes left
//   4 BBS software                             10 emulation: 0 ASCII, 1 ANSI,
//   5 user record number                          2 AVATAR, 3 RIP, 4 MaxGfx
//   6 the user's real name                     11 node number
//
// WWIV (line 4 "WWIV ...") writes 0 on line 1 for every door on Linux, with
// the caller's socket on line 2 all the same, and line 9 in seconds.
#pragma once

#include <string>
#include <string_view>

#include "console/outcome.h"

namespace console {

enum class CommType { Local = 0, Serial = 1, Telnet = 2 };
enum class Emulation { Ascii = 0, Ansi = 1, Avatar = 2, Rip = 3, MaxGfx = 4 };

struct DropFile {
  CommType comm_type = CommType::Local;
  int handle = -1;        // line 2: a telnet door's socket; -1 where a local door's is none
  std::string software;   // line 4
  long seconds_left = 0;  // line 9, in minutes (in seconds from WWIV)
  Emulation emulation = Emulation::Ansi;  // line 10
};

// Reads the text of a drop file (lines end in CR LF or LF). A fault names
// the line and says what is wrong with it.
Outcome<DropFile> parse_drop_file(std::string_view text);
// Whether the BBS software of line 4 relays the door's socket itself (its
// own telnet on the far side of a local connection: Synchronet).
bool host_relays_socket(const DropFile& drop);
// Whether the BBS software of line 4 is WWIV.
bool host_is_wwiv(const DropFile& drop);
// Whether a local door's line 2 may name the caller's socket after all:
// WWIV's, whose socket chain (no terminal, the socket inherited) is told
// comm type 0. The door runs on that socket when it has no terminal of its
// own and the descriptor is a connected stream socket.
bool may_be_socket_door(const DropFile& drop);
// Reads the file at `path`, at most a few kilobytes of it.
Outcome<DropFile> read_drop_file(const std::string& path);

}  // namespace console
