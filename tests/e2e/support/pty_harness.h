// The end-to-end harness: runs a built program in a real pseudo-terminal and
// reads what it shows through libvterm, a terminal emulator.
//
//   e2e::Options o;
//   o.argv = {APPGEN_BIN};            // argv[0] is the path that is executed
//   o.cwd = dir;                      // working directory of the child
//   o.env["COLORTERM"] = "truecolor"; // extra environment; nullopt unsets
//   e2e::PtyProcess p(o);             // spawned at once, 25 x 80 by default
//   ASSERT_TRUE(p.wait_for_text("Handle", 5000)) << p.screen_text();
//   p.send("Ab c\r");                 // bytes typed at the keyboard
//   p.resize(30, 80);                 // TIOCSWINSZ; the kernel sends SIGWINCH
//   auto c = p.cell(1, 1);            // glyph, colours (rgb and index), attrs
//   p.kill(SIGINT);
//   auto st = p.wait_exit(5000);      // EXPECT_TRUE(st.signalled(SIGINT))
//
// Rows and columns count from 1, as in the console. The child is a session
// leader whose controlling terminal is the pty's slave; its standard input,
// output and error are the slave too, unless Options::stdin_file or
// Options::stdout_file redirect them. Everything the child writes is kept
// (bytes_received) and fed to libvterm (UTF-8, or CP437 with Options::cp437;
// libvterm's palette for indexed colours); whatever libvterm answers to
// terminal queries is written back to the pty, so a program that asks its
// terminal something never hangs.
//
// Output is read only inside pump(), wait_for() and wait_exit(); between
// those the emulated screen stands still, so a test looks at one moment.
// TERM is xterm-256color and COLORTERM is unset unless Options::env says
// otherwise. The destructor kills a child still running (SIGKILL).
//
// run_without_terminal() runs a program in a new session with no
// controlling terminal at all (standard input /dev/null, output and error
// captured), for the "no terminal" case.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
std::string to_string(const Rgb& c);  // "#rrggbb", for test messages

// One cell of the emulated screen.
struct Cell {
  char32_t glyph = U' ';  // the first code point shown there (blank: ' ')
  Rgb fg, bg;             // as libvterm paints them (its own palette for indices)
  int fg_index = -1;      // the palette index of an indexed colour, else -1
  int bg_index = -1;
  bool fg_default = false;  // the terminal's default colour (SGR 39 / 49 / 0)
  bool bg_default = false;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

struct Position {
  int row = 1, column = 1;
  friend bool operator==(const Position&, const Position&) = default;
};

struct ExitStatus {
  bool exited = false;  // ended normally: code is its status
  int code = -1;
  int signal = 0;       // killed by this signal
  bool signalled(int sig) const { return !exited && signal == sig; }
  bool exited_with(int status) const { return exited && code == status; }
  std::string describe() const;  // "exit 0", "signal 2 (Interrupt)", "running"
};

struct Options {
  std::vector<std::string> argv;  // argv[0]: the program's path
  int rows = 25;
  int cols = 80;
  std::string cwd;                // empty: the harness's own
  // Environment on top of the harness's own; nullopt removes a variable.
  std::map<std::string, std::optional<std::string>> env;
  std::optional<std::string> stdin_file;   // open for reading as fd 0
  std::optional<std::string> stdout_file;  // created/truncated as fd 1
  // The terminal speaks CP437: output bytes from 0x80 up are read as CP437
  // glyphs (below 0x80 as ASCII) before libvterm sees them. It is then a PC
  // client, as the CP437 terminals are: bold shows as the bright
  // foreground (never as bold), and under DECSET 33 blink shows as the
  // bright background.
  bool cp437 = false;
  // A PC client reading UTF-8 (SyncTERM-like, under a UTF-8 TERM): bold and
  // blink as with `cp437`.
  bool pc_client = false;
  // A host between the program and the terminal that turns every LF it
  // relays into CR LF (as a BBS does with a stdio door's output).
  bool host_rewrites_lf = false;
  // The pty's output processing is kept on (OPOST|ONLCR, as in a cooked
  // tty): whenever the program has turned it off, it is turned on again
  // before the next read.
  bool cooked_output = false;
  // RLIMIT_FSIZE of the child in bytes (as `ulimit -f` sets it in blocks).
  std::optional<rlim_t> file_size_limit;
  // false: the output is kept but not fed to libvterm (the emulated screen
  // stays blank), to time a program against its reader alone.
  bool emulate = true;
  // The terminal acts on xterm's window-size request (CSI 8 ; rows ; cols t)
  // as PuTTY, mintty or xterm with window operations allowed do: the pty
  // and the emulated screen take that size. Otherwise it is ignored.
  bool honours_window_size = false;
};

class PtyProcess {
 public:
  explicit PtyProcess(const Options& options);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Types bytes at the keyboard.
  void send(std::string_view bytes);
  // Changes the window size of the pty (and of the emulated screen).
  void resize(int rows, int cols);
  // Sends a signal to the child.
  void kill(int signal);

  // Reads output for `ms` milliseconds (0: only what is there now).
  void pump(int ms);
  // Reads output until the predicate holds (checked after every read, and
  // every 10 ms: it may look at more than the screen) or
  // `timeout_ms` passes. Returns whether it held.
  bool wait_for(const std::function<bool()>& predicate, int timeout_ms);
  bool wait_for_text(std::string_view utf8, int timeout_ms);
  // Reads output until nothing more arrives for `quiet_ms` (at most
  // `timeout_ms` in all). Returns whether it went quiet.
  bool settle(int quiet_ms = 150, int timeout_ms = 5000);

  // Waits for the child to end (reading its output meanwhile, and all of
  // it afterwards). A child still running after `timeout_ms` is reported as
  // running (neither exited nor signalled).
  ExitStatus wait_exit(int timeout_ms);
  bool running();
  // Whether the child is stopped (by SIGTSTP, SIGSTOP ...).
  bool stopped() const { return !reaped_ && is_stopped(pid_); }
  static bool is_stopped(pid_t pid);
  // The child's own children (a shell's commands), from /proc.
  std::vector<pid_t> children() const;
  // The child's resource use, once it has ended.
  const rusage& usage() const { return usage_; }

  // The emulated screen.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell cell(int row, int column) const;
  std::string row_text(int row) const;   // UTF-8, trailing blanks removed
  std::string screen_text() const;       // every row, one per line
  Position cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  int lines_scrolled_off() const { return scrolled_off_; }  // rows pushed above the top

  // Everything the child wrote so far, as raw bytes.
  const std::string& bytes_received() const { return received_; }
  // The pty's settings as `stty -g` prints them (iflag:oflag:cflag:lflag:cc...).
  std::string stty_g() const;

 private:
  friend struct VtermHooks;  // libvterm's callbacks
  bool read_once(int timeout_ms);  // false when nothing came in time or EOF
  void keep_output_processing();
  void act_on_window_requests();
  ssize_t answer_status_display_query(char* buf, ssize_t n);
  bool reap(bool block);

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int wait_status_ = 0;
  rusage usage_{};
  bool eof_ = false;
  int rows_, cols_;
  bool cp437_;
  bool pc_client_ = false;  // bold and blink read as a PC client reads them
  bool host_rewrites_lf_ = false;
  int cooked_slave_ = -1;  // the slave, held open to keep its output processing on
  bool ice_mode_ = false;  // a PC client's DECSET 33
  std::string utf8_tail_;  // a UTF-8 character cut at the end of the last chunk
  std::string pc_carry_;   // a CSI sequence cut at the end of the last chunk (a PC client)
  bool emulate_ = true;
  bool honours_window_size_ = false;
  std::size_t window_requests_seen_ = 0;  // the received bytes looked at for requests
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  int bells_ = 0;
  int scrolled_off_ = 0;
  std::string received_;
};

// What a screen shows, cell by cell (a blank: its background only), and
// where its cursor is: two terminals that should look alike compare equal.
struct Snapshot {
  std::vector<std::string> cells;  // glyph, colours, blink and bold, and where
  Position cursor;
  bool cursor_visible = true;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
// The first `rows` rows of the screen as they stand.
Snapshot snapshot(const PtyProcess& p, int rows);
// The first thing that differs, for a message ("" when nothing does).
std::string first_difference(const Snapshot& a, const Snapshot& b);

// UTF-8 of one code point.
std::string utf8(char32_t cp);

// The argv of a shell that runs `program` and reports on it in its working
// folder: the terminal's settings before and after it ("before", "after")
// and its exit status as the shell sees it ("status"). The shell outlives
// an interrupt to report, then waits 30 s, so the terminal stays open.
std::vector<std::string> reporting_shell(const std::string& program);

struct DetachedResult {
  ExitStatus status;
  std::string out, err;
};
// Runs a program with no controlling terminal (a new session, stdin from
// /dev/null), capturing its standard output and error.
// `inherit` holds descriptors of the caller that the child gets, each at
// the number paired with it (as a BBS hands a door its connection).
DetachedResult run_without_terminal(const std::vector<std::string>& argv, const std::string& cwd = {},
                                    int timeout_ms = 10000,
                                    const std::vector<std::pair<int, int>>& inherit = {});

}  // namespace e2e
