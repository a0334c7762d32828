// The end-to-end harness: a child in a pseudo-terminal, its output read
// through libvterm.
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "console/cp437.h"

// Runs a program on the slave side of a pseudo-terminal and keeps both its raw output and a
// picture of the screen it draws. The constructor sets up the pty and libvterm before it forks;
// after that read_once is the one place that reads the master, and pump, wait_for, settle and
// wait_exit loop over it. A chunk goes into received_ as it came, then through the rewriting the
// options ask for, then to libvterm, whose callbacks update the counters or write answers back.
// cell, cursor and snapshot show the state the last read left. reap collects the child once and
// sets reaped_, which guards later signals. run_without_terminal stands apart and uses pipes.
extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno as the failed call left it, so nothing that may change errno can come between that
// call and this one.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Milliseconds left until `end`, cut down to whole ones and never negative: poll takes a negative
// timeout as "wait for ever". The callers take 0 as the deadline having passed, so the last
// fraction of a millisecond counts as over.
int remaining_ms(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The child's environment: ours, TERM=xterm-256color, COLORTERM unset, then
// the test's own settings.
std::vector<std::string> child_environment(const std::map<std::string, std::optional<std::string>>& extra) {
  // Keyed by name, so a later setting replaces an earlier one instead of standing beside it. An
  // empty optional marks a variable to leave out, and is dropped when the strings are built.
  std::map<std::string, std::optional<std::string>> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["TERM"] = "xterm-256color";
  env.erase("COLORTERM");
  // Last, so that a test can override TERM or bring COLORTERM back.
  for (const auto& [name, value] : extra) env[name] = value;
  std::vector<std::string> out;
  for (const auto& [name, value] : env)
    if (value) out.push_back(name + "=" + *value);
  return out;
}

// The argv or envp form exec wants, ended by a null pointer. The pointers lead into `strings`,
// which must outlive the result and stay unchanged: a short string may hold its bytes in the
// object itself.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In a fresh child: signals as a new program should find them.
void reset_signals() {
  // Ignored signals and the blocked mask survive exec, so a SIGINT ignored by the test runner
  // would stay ignored in the program. SIGKILL and SIGSTOP can't be set; those calls fail without
  // effect.
  for (int sig = 1; sig < NSIG; ++sig) std::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Turns a wait status into an ExitStatus. A status that is neither an exit nor a death by signal
// leaves the defaults, which describe() calls "running".
ExitStatus status_of(int wait_status) {
  ExitStatus st;
  if (WIFEXITED(wait_status)) {
    st.exited = true;
    st.code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    st.signal = WTERMSIG(wait_status);
  }
  return st;
}

// The master is non-blocking, so a write may take part of the bytes or none. What was taken is cut
// off the front, and a full buffer is waited on for up to 100 ms before the next try.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the child is gone
    }
  }
}

// Takes the colour by value because the conversion overwrites it in place; the caller's copy keeps
// its palette index.
Rgb rgb_of(const VTermScreen* screen, VTermColor c) {
  vterm_screen_convert_color_to_rgb(screen, &c);
  return Rgb{c.rgb.red, c.rgb.green, c.rgb.blue};
}

// A PC client's colours for libvterm: SGR 90-97 set the bright bit with the
// colour (bold and 30-37 here, the bold read back as bright), 100-107 the
// blink bit with the background (5 and 40-47). Sequences cut at the end
// wait in `carry` for the next chunk.
std::string as_pc_attributes(std::string& carry, const std::string& chunk) {
  // What was held back goes in front of the new chunk. "\x1b[9" then "1m" gives nothing the first
  // time and "\x1b[1;31m" the second.
  const std::string in = carry + chunk;
  carry.clear();
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    if (in[i] != '\x1b') {
      out += in[i++];
      continue;
    }
    std::size_t j = i + 1;
    // A lone ESC at the end may be the start of a CSI sequence, so it is held back too.
    if (j >= in.size()) {
      carry = in.substr(i);
      break;
    }
    // Not a CSI sequence: just the ESC is copied here, and the bytes after it go through the loop
    // as plain ones.
    if (in[j] != '[') {
      out += in[i++];
      continue;
    }
    ++j;
    while (j < in.size() && ((in[j] >= '0' && in[j] <= '9') || in[j] == ';' || in[j] == '?' || in[j] == ':')) ++j;
    if (j >= in.size()) {
      carry = in.substr(i);
      break;
    }
    const std::string params = in.substr(i + 2, j - i - 2);
    // j stands on the final byte. Sequences other than SGR, and those with a private or colon
    // parameter, pass unchanged; read_once relies on this to find "\x1b[?33h" afterwards.
    if (in[j] != 'm' || params.find_first_of("?:") != std::string::npos) {
      out += in.substr(i, j + 1 - i);
      i = j + 1;
      continue;
    }
    std::vector<int> values;
    std::size_t at = 0;
    while (true) {
      const std::size_t semi = params.find(';', at);
      const std::string v = params.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
      // An empty parameter means 0, so "\x1b[m" comes out as "\x1b[0m" and "1;;31" as "1;0;31".
      values.push_back(v.empty() ? 0 : std::stoi(v));
      if (semi == std::string::npos) break;
      at = semi + 1;
    }
    std::string rewritten;
    auto add = [&](const std::string& p) { rewritten += (rewritten.empty() ? "" : ";") + p; };
    for (std::size_t k = 0; k < values.size(); ++k) {
      const int v = values[k];
      // An extended colour is copied whole, so that its numbers aren't taken for attributes: the
      // 91 in "38;5;91" is a palette index. After the 38 or 48 come 4 more values for the form
      // 2;r;g;b, and 2 for 5;n. The size check in the copy loop covers a list that ends early.
      if ((v == 38 || v == 48) && k + 1 < values.size()) {
        const std::size_t n = values[k + 1] == 2 ? 4 : 2;
        for (std::size_t m = 0; m <= n && k + m < values.size(); ++m) add(std::to_string(values[k + m]));
        k += n;
      } else if (v >= 90 && v <= 97) {
        // 91 becomes "1;31". cell() later turns bold with index 1 into index 9.
        add("1;" + std::to_string(v - 60));
      } else if (v >= 100 && v <= 107) {
        // 104 becomes "5;44": blink with background 4.
        add("5;" + std::to_string(v - 60));
      } else {
        add(std::to_string(v));
      }
    }
    out += "\x1b[" + rewritten + "m";
    i = j + 1;
  }
  return out;
}

}  // namespace

// --- libvterm's callbacks ----------------------------------------------------

struct VtermHooks {
  // `user` is the PtyProcess given when the callbacks were registered. Other properties are
  // accepted without being kept.
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyProcess*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtyProcess*>(user)->bells_;
    return 1;
  }
  // Counts the rows that leave the top; their contents aren't stored.
  static int pushline(int, const VTermScreenCell*, void* user) {
    ++static_cast<PtyProcess*>(user)->scrolled_off_;
    return 1;
  }
  // libvterm's answers to terminal queries go back to the program.
  static void output(const char* bytes, std::size_t len, void* user) {
    // Runs inside vterm_input_write, so during read_once. The child finds the answer on its
    // terminal input as if it had been typed.
    write_all(static_cast<PtyProcess*>(user)->master_, std::string_view(bytes, len));
  }
};

namespace {
// Filled by position, so the order must follow the fields of VTermScreenCallbacks. libvterm skips
// the null ones.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,                   // damage
    nullptr,                   // moverect
    nullptr,                   // movecursor
    VtermHooks::settermprop,   // settermprop
    VtermHooks::bell,          // bell
    nullptr,                   // resize
    VtermHooks::pushline,      // sb_pushline
    nullptr,                   // sb_popline
};
}  // namespace

// --- Small helpers -----------------------------------------------------------

std::string to_string(const Rgb& c) {
  // Room for "#", six hex digits and the closing zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string ExitStatus::describe() const {
  // `exited` is tested first, since code means something only then. An object left at its defaults
  // falls through to "running", which is how wait_exit reports a timeout.
  if (exited) return "exit " + std::to_string(code);
  if (signal != 0) return "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "running";
}

// Splits the code point into groups of 6 bits from the right, with the length marked in the first
// byte. U+2588 gives E2 96 88. The value is encoded as given, with no check that it is a valid
// code point.
std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// `rows` must not exceed p.rows(), or cell() throws. Nothing is read from the child here, so the
// caller pumps first.
Snapshot snapshot(const PtyProcess& p, int rows) {
  Snapshot s;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= p.cols(); ++column) {
      const Cell c = p.cell(row, column);
      // A blank shows its background only: no foreground, nothing that
      // blinks or is bold.
      const bool blank = c.glyph == U' ' && !c.reverse;
      // A reversed blank isn't treated as blank, because its foreground is what fills the cell.
      const std::string fg_index = blank ? "" : std::to_string(c.fg_index), fg = blank ? "" : to_string(c.fg);
      const bool blink = c.blink && !blank, bold = c.bold && !blank;
      // The position is part of the text, so a message from first_difference also says where. A
      // bold x in column 10 of row 3 ends in " bold at 3,10".
      s.cells.push_back(utf8(c.glyph) + " " + fg_index + "/" + std::to_string(c.bg_index) + " " + fg + "/" +
                        to_string(c.bg) + (blink ? " blink" : "") + (bold ? " bold" : "") + " at " +
                        std::to_string(row) + "," + std::to_string(column));
    }
  }
  s.cursor = p.cursor();
  s.cursor_visible = p.cursor_visible();
  return s;
}

std::string first_difference(const Snapshot& a, const Snapshot& b) {
  // Compares the part both have before the counts, so that a differing cell is named rather than a
  // mere difference in size.
  for (std::size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i)
    if (a.cells[i] != b.cells[i]) return a.cells[i] + " against " + b.cells[i];
  if (a.cells.size() != b.cells.size()) return "the number of cells";
  if (a.cursor != b.cursor) return "the cursor";
  return a.cursor_visible != b.cursor_visible ? "the cursor's visibility" : "";
}

std::vector<std::string> reporting_shell(const std::string& program) {
  // `program` is put in as shell text, so it may carry arguments and is subject to quoting. The
  // trap runs a command instead of ignoring INT: an ignored signal would be inherited by the
  // program, while a trapped one is back at its default there. `echo $?` must come straight after
  // the program to see its status.
  return {"/bin/sh", "-c",
          "trap true INT; stty -g > before; " + program + "; echo $? > status; stty -g > after; sleep 30"};
}

// --- PtyProcess ----------------------------------------------------------------

PtyProcess::PtyProcess(const Options& options)
    : rows_(options.rows),
      cols_(options.cols),
      cp437_(options.cp437),
      pc_client_(options.cp437 || options.pc_client),
      host_rewrites_lf_(options.host_rewrites_lf),
      emulate_(options.emulate),
      honours_window_size_(options.honours_window_size) {
  // execve needs argv[0] as the path, so an empty list is refused before anything is opened.
  if (options.argv.empty()) throw std::invalid_argument("PtyProcess: no program");
  // O_NOCTTY keeps the harness from taking this terminal as its own. O_CLOEXEC keeps the master
  // out of the program, which would otherwise hold its own terminal open.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("grantpt/unlockpt");
  char slave_name[128];
  if (::ptsname_r(master_, slave_name, sizeof slave_name) != 0) fail("ptsname_r");
  // The size is set before the fork, so the program finds it right at its first query.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) fail("TIOCSWINSZ");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, cols_);
  // UTF-8 in CP437 mode as well, because read_once decodes those bytes before libvterm gets them.
  vterm_set_utf8(vt_, 1);
  // libvterm keeps `this` for its callbacks, so the object must stay at one address; the deleted
  // copy operations see to that.
  vterm_output_set_callback(vt_, VtermHooks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // While the harness holds this slave open, the master doesn't report EOF when the child ends.
  // wait_exit then stops at its quiet spell instead. If the open fails, the descriptor stays -1
  // and keep_output_processing does nothing.
  if (options.cooked_output) cooked_slave_ = ::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);

  // Everything the child needs is made before fork.
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv = c_strings(args);
  std::vector<std::string> env_strings = child_environment(options.env);
  std::vector<char*> envp = c_strings(env_strings);
  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const char* in_file = options.stdin_file ? options.stdin_file->c_str() : nullptr;
  const char* out_file = options.stdout_file ? options.stdout_file->c_str() : nullptr;
  const std::optional<rlim_t> file_size_limit = options.file_size_limit;

  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    ::setsid();
    // setsid must come first: only a session leader without a terminal can gain one. The open
    // leaves out O_NOCTTY for the same reason.
    const int slave = ::open(slave_name, O_RDWR);  // becomes the controlling terminal
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    // The slave may itself have got a number from 0 to 2 if the harness had one of them closed;
    // closing it then would take away a standard stream.
    if (slave > 2) ::close(slave);
    // Redirected after the slave is in place, so the program still has its controlling terminal
    // and can reach it through /dev/tty.
    if (in_file != nullptr) {
      const int fd = ::open(in_file, O_RDONLY);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 0);
      ::close(fd);
    }
    if (out_file != nullptr) {
      const int fd = ::open(out_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
      ::close(fd);
    }
    // Comes after the redirections, so relative file names count from the harness's folder, while
    // a relative argv[0] counts from the new one. Status 126 stands for a failed set-up step, 127
    // for a failed exec.
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(126);
    if (file_size_limit) {
      // Soft and hard limit are the same, so an unprivileged program can't raise it again. It
      // applies to files, not to what is written to the terminal.
      const rlimit limit{*file_size_limit, *file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    reset_signals();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

PtyProcess::~PtyProcess() {
  // A reaped pid may already belong to another process, so it isn't signalled. SIGKILL also ends a
  // stopped child, and the blocking reap leaves no zombie behind.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (cooked_slave_ >= 0) ::close(cooked_slave_);
  if (vt_ != nullptr) vterm_free(vt_);
}

void PtyProcess::send(std::string_view bytes) { write_all(master_, bytes); }

void PtyProcess::resize(int rows, int cols) {
  // rows_ and cols_ must agree with libvterm's size, because cell() checks its bounds against
  // them.
  rows_ = rows;
  cols_ = cols;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) fail("TIOCSWINSZ");
  vterm_set_size(vt_, rows, cols);
}

// Every whole CSI 8 ; rows ; cols t that has come since the last look.
void PtyProcess::act_on_window_requests() {
  for (;;) {
    const std::size_t at = received_.find("\x1b[8;", window_requests_seen_);
    if (at == std::string::npos) {
      // The last 8 bytes are looked at again next time, since the 4-byte opening may be cut
      // between two reads.
      window_requests_seen_ = received_.size() > 8 ? received_.size() - 8 : 0;
      return;
    }
    const std::size_t end = received_.find('t', at);
    if (end == std::string::npos) {
      // The request isn't complete yet: the next look starts at its first byte again.
      window_requests_seen_ = at;
      return;
    }
    window_requests_seen_ = end + 1;
    int rows = 0, cols = 0;
    // Both numbers must be there and lie from 1 to 999. "\x1b[8;30;100t" leads to resize(30, 100);
    // "\x1b[8;30t" yields one number and is passed over.
    if (std::sscanf(received_.c_str() + at, "\x1b[8;%d;%dt", &rows, &cols) == 2 && rows > 0 && cols > 0 &&
        rows < 1000 && cols < 1000)
      resize(rows, cols);
  }
}

void PtyProcess::kill(int signal) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

// DECRQSS for the status display (ESC P $ q $ ~ ESC \\) is answered here, as
// a terminal without one answers it, and kept from libvterm, whose own
// answer passes a null string to vsnprintf (which the sanitizer's printf
// checks stop at). The bytes left for libvterm.
ssize_t PtyProcess::answer_status_display_query(char* buf, ssize_t n) {
  static constexpr std::string_view kQuery = "\x1bP$q$~\x1b\\";
  std::string_view bytes(buf, static_cast<std::size_t>(n));
  const std::size_t at = bytes.find(kQuery);
  if (at == std::string_view::npos) return n;
  // Closes the gap in place; memmove because the ranges may overlap. Of 20 bytes holding the
  // 8-byte query, 12 are left. received_ already has the query, as read_once stores the chunk
  // first.
  std::memmove(buf + at, buf + at + kQuery.size(), bytes.size() - at - kQuery.size());
  write_all(master_, "\x1bP0$r\x1b\\");
  return n - static_cast<ssize_t>(kQuery.size());
}

bool PtyProcess::read_once(int timeout_ms) {
  // EOF is final: later calls return at once without waiting, so the loops that go on after it
  // sleep by themselves.
  if (eof_) return false;
  keep_output_processing();
  pollfd p{master_, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeout_ms);
  if (ready <= 0) return false;
  char buf[65536];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n > 0) {
    // Stored before any rewriting, so bytes_received() shows what came from the pty, whatever the
    // options are.
    received_.append(buf, static_cast<std::size_t>(n));
    n = answer_status_display_query(buf, n);
    std::string relayed;
    if (host_rewrites_lf_) {
      for (ssize_t i = 0; i < n; ++i) {
        // A CR goes before the LF even when one is there already: "\r\n" becomes "\r\r\n".
        if (buf[i] == '\n') relayed += '\r';
        relayed += buf[i];
      }
    } else {
      relayed.assign(buf, static_cast<std::size_t>(n));
    }
    if (pc_client_) {
      relayed = as_pc_attributes(pc_carry_, relayed);
      // DECSET 33: blink as the bright background, until DECRST 33 (a
      // sequence cut at the end waits in the carry, so only whole ones are
      // here).
      const std::size_t on = relayed.rfind("\x1b[?33h"), off = relayed.rfind("\x1b[?33l");
      if (on != std::string::npos || off != std::string::npos)
        ice_mode_ = on != std::string::npos && (off == std::string::npos || on > off);
    }
    if (emulate_ && cp437_) {
      // A CP437 terminal: bytes from 0x80 up are glyphs, the rest ASCII.
      std::string decoded;
      for (const char byte : relayed) {
        // char may be signed, and a byte from 0x80 up would then compare as negative.
        const auto b = static_cast<std::uint8_t>(byte);
        if (b < 0x80) decoded += static_cast<char>(b);
        else decoded += console::cp437::to_utf8(b);
      }
      vterm_input_write(vt_, decoded.data(), decoded.size());
    } else if (emulate_) {
      // libvterm takes a character cut between two writes as two wrong
      // ones: the start of one cut at the end waits for the next read.
      relayed = utf8_tail_ + relayed;
      std::size_t keep = 0;
      // The longest character has 4 bytes, so at most 3 can be waiting. For E2 96 the first step
      // back finds a continuation byte, the second the lead byte E2 with length 3; 3 > 2, so both
      // are kept. A complete character leaves keep at 0.
      for (std::size_t k = 1; k <= 3 && k <= relayed.size(); ++k) {
        const auto b = static_cast<std::uint8_t>(relayed[relayed.size() - k]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (length > k) keep = k;
        break;
      }
      utf8_tail_ = relayed.substr(relayed.size() - keep);
      vterm_input_write(vt_, relayed.data(), relayed.size() - keep);
    }
    keep_output_processing();
    // After the chunk has been drawn, so the resize meets the screen as the program left it.
    if (honours_window_size_) act_on_window_requests();
    return true;
  }
  // errno counts only when n is negative. EAGAIN and EINTR mean no data this time, not the end.
  if (n == 0 || (errno != EAGAIN && errno != EINTR)) eof_ = true;  // EIO: every slave fd closed
  return false;
}

void PtyProcess::pump(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  // Runs at least once, so pump(0) still takes what is there. The drain below has no time limit of
  // its own and may run past `ms` while output keeps coming.
  do {
    read_once(remaining_ms(end));
  } while (!eof_ && Clock::now() < end);
  while (read_once(0)) {
  }
}

bool PtyProcess::wait_for(const std::function<bool()>& predicate, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Takes in what has already arrived, so the predicate isn't first asked about an old screen.
  while (read_once(0)) {
  }
  for (;;) {
    // Tested before the deadline, so it is asked at least once even with a timeout of 0.
    if (predicate()) return true;
    const int left = remaining_ms(end);
    if (left == 0) return false;
    // Short slices: the predicate may look at more than the screen (a
    // file, the child's state).
    const int slice = left < 10 ? left : 10;
    // The predicate may still come true after EOF, through a file for instance. read_once no
    // longer waits then, so this sleep keeps the loop from spinning.
    if (eof_) {
      ::poll(nullptr, 0, slice);
      continue;
    }
    if (read_once(slice)) {
      while (read_once(0)) {
      }
    }
  }
}

bool PtyProcess::wait_for_text(std::string_view text, int timeout_ms) {
  // Rows are joined by line feeds and lose their trailing blanks, so a text that wraps onto the
  // next row isn't found.
  return wait_for([&] { return screen_text().find(text) != std::string::npos; }, timeout_ms);
}

bool PtyProcess::settle(int quiet_ms, int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const int left = remaining_ms(end);
    if (left == 0) return false;
    // Quiet means that nothing came for the whole of quiet_ms. If the deadline cut the wait short,
    // no time is left and the answer is false; EOF counts as quiet.
    if (!read_once(quiet_ms < left ? quiet_ms : left)) return remaining_ms(end) > 0 || eof_;
  }
}

bool PtyProcess::reap(bool block) {
  // The child can be waited for once; after that the stored status and usage serve.
  if (reaped_) return true;
  for (;;) {
    // Returns 0 while the child still runs, and wait4 fills in usage_ along with the status.
    const pid_t r = ::wait4(pid_, &wait_status_, block ? 0 : WNOHANG, &usage_);
    if (r == pid_) {
      reaped_ = true;
      return true;
    }
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

// Also collects a child that has ended, so after a false answer usage() is filled in and kill()
// does nothing.
bool PtyProcess::running() { return !reap(false); }

std::vector<pid_t> PtyProcess::children() const {
  std::vector<pid_t> out;
  if (reaped_) return out;
  // Lists the children started by the main thread. A missing file gives an empty list, as a reaped
  // child does.
  const std::string path = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children";
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return out;
  long pid = 0;
  while (std::fscanf(f, "%ld", &pid) == 1) out.push_back(static_cast<pid_t>(pid));
  std::fclose(f);
  return out;
}

bool PtyProcess::is_stopped(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return false;
  // Zero-filled and read one byte short, so the text is always terminated for strrchr.
  char line[512] = {};
  const std::size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  // "pid (name) S ...": the state follows the last ')'.
  const char* close = std::strrchr(line, ')');
  // The name may hold blanks and brackets itself, hence the last ')'. T is stopped by a signal, t
  // stopped by a tracer.
  return n > 0 && close != nullptr && (close[2] == 'T' || close[2] == 't');
}

ExitStatus PtyProcess::wait_exit(int timeout_ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!reap(false)) {
    const int left = remaining_ms(end);
    if (left == 0) return ExitStatus{};
    // Reading goes on during the wait, because a child blocked on a full terminal buffer would
    // never end. After EOF the short poll takes the place of read_once's wait.
    if (!read_once(left < 20 ? left : 20) && eof_) ::poll(nullptr, 0, 5);
  }
  // The rest of its output: until EOF, or a short quiet spell should some
  // other process still hold the slave open.
  while (read_once(50)) {
  }
  return status_of(wait_status_);
}

void PtyProcess::keep_output_processing() {
  termios t{};
  if (cooked_slave_ < 0 || ::tcgetattr(cooked_slave_, &t) != 0) return;
  // Both flags are needed: ONLCR has no effect without OPOST. Nothing is written when they are
  // already set.
  if ((t.c_oflag & (OPOST | ONLCR)) == (OPOST | ONLCR)) return;
  t.c_oflag |= OPOST | ONLCR;
  ::tcsetattr(cooked_slave_, TCSANOW, &t);
}

Cell PtyProcess::cell(int row, int column) const {
  VTermScreenCell c{};
  if (row < 1 || row > rows_ || column < 1 || column > cols_) throw std::out_of_range("cell outside the screen");
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  Cell out;
  // 0 is a cell nothing was written to, and 0xFFFFFFFF the second column of a double-width glyph;
  // both read as a blank.
  out.glyph = (c.chars[0] == 0 || c.chars[0] == 0xFFFFFFFFu) ? U' ' : static_cast<char32_t>(c.chars[0]);
  out.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
  out.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
  if (VTERM_COLOR_IS_INDEXED(&c.fg)) out.fg_index = c.fg.indexed.idx;
  if (VTERM_COLOR_IS_INDEXED(&c.bg)) out.bg_index = c.bg.indexed.idx;
  out.fg = rgb_of(screen_, c.fg);
  out.bg = rgb_of(screen_, c.bg);
  out.bold = c.attrs.bold != 0;
  out.blink = c.attrs.blink != 0;
  if (pc_client_) {
    // A PC client: the bold bit is the bright foreground; under DECSET 33
    // the blink bit is the bright background.
    auto brighter = [&](int& index, Rgb& rgb) {
      // Palette entries 8 to 15 are the bright forms of 0 to 7, so index 1 becomes 9. Index and
      // rgb change together. The callers check the range first, which leaves default and direct
      // colours (-1) and already bright ones alone.
      index += 8;
      VTermColor bright;
      vterm_state_get_palette_color(vterm_obtain_state(vt_), index, &bright);
      rgb = rgb_of(screen_, bright);
    };
    if (out.bold && out.fg_index >= 0 && out.fg_index < 8) brighter(out.fg_index, out.fg);
    out.bold = false;
    if (ice_mode_ && out.blink && out.bg_index >= 0 && out.bg_index < 8) {
      brighter(out.bg_index, out.bg);
      out.blink = false;
    }
  }
  // Just a flag: fg and bg aren't swapped here.
  out.reverse = c.attrs.reverse != 0;
  return out;
}

std::string PtyProcess::row_text(int row) const {
  std::string out;
  // A double-width glyph is followed by a blank, from its second column.
  for (int col = 1; col <= cols_; ++col) out += utf8(cell(row, col).glyph);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string PtyProcess::screen_text() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    out += row_text(row);
    out += '\n';
  }
  return out;
}

Position PtyProcess::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return Position{pos.row + 1, pos.col + 1};
}

std::string PtyProcess::stty_g() const {
  termios t{};
  // On Linux the master side reports the slave's settings.
  if (::tcgetattr(master_, &t) != 0) fail("tcgetattr");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lx:%lx:%lx:%lx", static_cast<unsigned long>(t.c_iflag),
                static_cast<unsigned long>(t.c_oflag), static_cast<unsigned long>(t.c_cflag),
                static_cast<unsigned long>(t.c_lflag));
  std::string out = buf;
  // The control characters follow in hex, each after a colon: a value of 3 is added as ":3".
  for (std::size_t i = 0; i < NCCS; ++i) {
    std::snprintf(buf, sizeof buf, ":%lx", static_cast<unsigned long>(t.c_cc[i]));
    out += buf;
  }
  return out;
}

// --- A program without a terminal ---------------------------------------------

DetachedResult run_without_terminal(const std::vector<std::string>& argv_in, const std::string& cwd_in,
                                    int timeout_ms, const std::vector<std::pair<int, int>>& inherit) {
  if (argv_in.empty()) throw std::invalid_argument("run_without_terminal: no program");
  int out_pipe[2], err_pipe[2];
  // Close-on-exec leaves the program with just the copies on 1 and 2, so the pipes reach EOF once
  // those are closed.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) fail("pipe2");
  std::vector<std::string> args = argv_in;
  std::vector<char*> argv = c_strings(args);
  std::vector<std::string> env_strings = child_environment({});
  std::vector<char*> envp = c_strings(env_strings);
  const char* cwd = cwd_in.empty() ? nullptr : cwd_in.c_str();

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    ::setsid();  // a new session has no controlling terminal
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Done after the standard streams, so a pair may replace one of them. dup2 onto the same
    // number does nothing and would leave close-on-exec set, so the flag is cleared by hand in
    // that case.
    for (const auto& [from, to] : inherit) {
      if (from == to) ::fcntl(to, F_SETFD, 0);
      else ::dup2(from, to);  // the copy is kept across exec
    }
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(126);
    reset_signals();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  DetachedResult result;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Both pipes are watched together: reading one to its end first could block for ever on a
  // program stuck writing to the other.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    const int left = remaining_ms(end);
    if (left == 0) break;
    // A timeout or an interrupted poll goes back to the deadline check.
    if (::poll(fds, 2, left) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, and the loop ends when both pipes are done. The same
        // mark keeps the clean-up below from closing one twice.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  // Shares the deadline with the reading, as a program may close its output and run on. waitpid is
  // asked at least once, even when no time is left.
  pid_t reaped = 0;
  while ((reaped = ::waitpid(pid, &status, WNOHANG)) == 0 && remaining_ms(end) > 0) ::poll(nullptr, 0, 10);
  // Out of time: the child is killed and collected, and the result carries the output read so far
  // with the status left at its defaults.
  if (reaped != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return result;  // status: running
  }
  result.status = status_of(status);
  return result;
}

}  // namespace e2e
