// A device over a link to the far side's screen: the terminal, a BBS's
// socket, or any other pair of byte streams. Everything but the link is
// here, written once: the presenter, the stops, the clock, the wait
// with its holding while the screen does not fit, the end of a run that the
// board's time limit asks for, and start() and finish(). A device adds only
// its transport: how bytes go out and come in, what its start and end do to
// the link, and what it hears of the far side's size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/device.h"
#include "presenter.h"
#include "status_reply.h"
#include "stop_signals.h"

namespace console {

// The sysop's VEXL_IDLE_MINUTES (null: unset) for a run as a door or not:
// how many minutes without a key end the run as a hang-up, 0 for never.
// Unset, 10 for a door and never otherwise; "0" never; 2 to 1440 as they
// are; anything else as unset.
int idle_minutes(const char* setting, bool door);

// The line on the bottom row a minute before the idle end.
std::string idle_warning(int minutes);

// The device's clock: the monotonic clock, or a test's.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Micros now();
  // How long a wait of `timeout` really polls for. The real clock: all of
  // it. A virtual clock moves itself on by `timeout` and polls for nothing,
  // so that only what has already come is read.
  virtual Micros poll_for(Micros timeout) { return timeout; }
};

// What every device over a link is built with: the one set of options of
// a run, which each transport's options carry.
struct LinkOptions {
  Micros pause_unit = 1;  // the real length of one spin_pause unit
  Charset charset = Charset::Utf8;
  bool truecolor = false;  // 24-bit colour
  const char* term = nullptr;  // the terminal's name (TERM), for its terminfo entry
  bool socket_door = false;    // a BBS caller on the door's socket: a PC client
  bool door = false;  // a BBS door: the size notice has a line for the sysop
  // Ends the run as a hang-up this long after start(), with a line that
  // says so (a board's time limit).
  std::optional<Micros> time_left{};
  // Ends the run as a hang-up after this many minutes without a key (0:
  // never), with a line on the bottom row a minute before.
  int idle_minutes = 0;
  // Where the terminal may act on xterm's window-size request: the rows
  // the screen needs asked for before the size notice shows.
  bool asks_window_size = false;
  // Where the terminal is known to take DECSSDT (SyncTERM): its status
  // line hidden for the run and put back as found.
  bool hides_status_display = false;
};

// The options the environment asks for, read here alone: TERM,
// VEXL_CHARSET and the locale's codeset (`codeset`) for the character
// set, COLORTERM for 24-bit colour, VEXL_IDLE_MINUTES; TERM for the
// window-size request (not on the scene's CP437 terminals, BBS clients
// that do not take it) and SyncTERM's status line. A run on a terminal
// with VEXL_IDLE_MINUTES set is a door too: the sysop's setting of a stdio
// door, whose terminal is a pseudo-terminal of the BBS; unless VEXL_DOOR
// says otherwise (the launcher sets it, 1 or 0, with the idle minutes of
// its settings for every run). `socket_door`: the
// caller on a door's socket, a PC client in CP437 whatever the
// environment says of this machine's terminal.
LinkOptions link_options_from_environment(Micros pause_unit, bool door, bool socket_door,
                                          const std::string& codeset);

class LinkDevice : public Device {
 public:
  ~LinkDevice() override = default;
  LinkDevice(const LinkDevice&) = delete;
  LinkDevice& operator=(const LinkDevice&) = delete;

  // A test's clock in place of the monotonic one; set before start().
  void set_clock(Clock& clock) { clock_ = &clock; }

  // Device.
  void start() override;
  void finish() override;
  StopReason stop_reason() const override { return stop_signals::stop(); }
  std::string_view end_note() const override { return end_note_; }
  void present() override;
  Micros now() override { return clock_->now(); }
  StopReason wait(WaitFor what, std::optional<Micros> deadline, std::string& input) override;
  Micros pause_unit() const override { return pause_unit_; }
  Charset charset() const override { return charset_; }
  int terminal_rows() const override { return presenter_.rows(); }

 protected:
  // `enlarge`: the size notice's advice, in the transport's words.
  LinkDevice(const LinkOptions& options, std::string_view enlarge);

  // --- The transport --------------------------------------------------------------
  // Sends bytes the renderer built, as the link carries them.
  virtual void send(std::string_view bytes) = 0;
  // The bytes as they go on the link (a crash writes them so).
  virtual std::string wire(std::string_view bytes) const { return std::string(bytes); }
  // Waits at most `timeout` (for ever: nullopt) for input or a stop's
  // wake-up; appends what came to `input`. Tells the presenter of a size.
  virtual void receive(std::optional<Micros> timeout, std::string& input) = 0;
  // What start() and finish() do to the link: raw mode, the size asked.
  virtual void open_link() {}
  virtual void close_link() {}
  // Acts on the window events recorded (resize, suspend, continue).
  virtual void window_events() {}
  // Whether the far side is gone (the connection lost).
  virtual bool lost() const { return false; }
  // The events taken beside the stops and crashes.
  virtual stop_signals::Setup signal_setup() const { return {}; }
  // Where a crash writes (the transport's descriptor or handle).
  virtual int crash_link() const = 0;
  // What a crash does to the link after the restore bytes (a terminal's
  // modes put back as found); none on a socket. Called once at the start,
  // when the transport may note what it will put back.
  virtual stop_signals::CrashRestore crash_restore() { return nullptr; }

  Presenter& presenter() { return presenter_; }
  // After a suspend: the status display hidden again, and the window asked
  // again for what the screen needs.
  void take_over_again();
  // How long a poll for `timeout` really lasts (see Clock::poll_for).
  std::optional<Micros> poll_time(std::optional<Micros> timeout) {
    if (!timeout) return std::nullopt;
    return clock_->poll_for(std::max<Micros>(*timeout, 0));
  }
  // Typed while the start waited on the link: the first wait's input.
  std::string early_input_;

 private:
  bool fits() const { return screen_ == nullptr || presenter_.fits(*screen_); }
  // What a crash sends from now on: the far side as found.
  void refresh_crash_restore();
  // The run ends without the program: `text` on the last row.
  void end_run(std::string_view text);
  // When the idle warning and the idle end fall due (none: never).
  std::optional<Micros> idle_warning_at() const;
  std::optional<Micros> idle_end_at() const;
  // Hides the status display, asking first which one is set; waits a
  // little for the answer and for the size that the freed row brings.
  void hide_status_display();
  // receive(), with the answer to the status display's question taken out
  // (`starting`: during the start's wait for it).
  // Late device attributes' answers are taken out too.
  void receive_input(std::optional<Micros> timeout, std::string& input, bool starting);
  void receive_status_input(std::optional<Micros> timeout, std::string& input, bool starting);
  // Asks which terminal it is (the device attributes), where the window
  // may be asked to change size: PuTTY's answer turns the request off.
  void ask_terminal_kind();
  // Takes the device attributes' answers out of `got`.
  void take_attribute_answers(std::string& got);
  // Whether the window's answer to a size request is still awaited.
  bool asking_window() { return asking_until_ && now() < *asking_until_; }

  Micros pause_unit_;
  Charset charset_;
  Presenter presenter_;
  Clock real_clock_;
  Clock* clock_ = &real_clock_;
  std::optional<Micros> time_left_;
  std::optional<Micros> time_end_;
  int idle_minutes_;
  Micros last_key_ = 0;   // when input last came (or the start)
  bool warned_ = false;   // the idle warning shows
  bool asks_window_size_;
  int asked_rows_ = 0;    // the rows last asked of the window (0: none)
  std::optional<Micros> asking_until_;
  bool primary_answered_ = true;  // no device attributes' answer awaited
  Micros attributes_until_ = 0;    // until when a late one is still taken out
  bool hides_status_display_;
  status_reply::Decoder status_reply_;
  Micros status_answer_until_ = 0;
  int status_found_ = 0;  // the status display found: 0 none, 1 or 2
  bool started_ = false;
  bool ended_ = false;  // the run ended without the program: nothing more is shown
  std::string_view end_note_;  // why the device ended the run (log_line.h)
};

}  // namespace console
