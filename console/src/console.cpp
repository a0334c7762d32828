// The program-wide console: the operations programs call, acting on the
// screen model, the key queue and the device behind them.
#include "console/console.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <utility>

#include "console/ansi_interpreter.h"
#include "console/device.h"
#include "console/key_decoder.h"
#include "console/screen.h"

namespace console {
namespace {

// A pause that follows another with no key wait between starts from its
// predecessor's deadline while that is at most this far behind: the
// microseconds of drawing and waking between two pauses are made up, so
// that thousands of them add up without drift, and no pause is ever shorter
// than its length by more than this. A pause that starts later than that
// (the program was suspended, drawing or the system stalled) lasts its whole
// length from now: the stall shows as one late step, where catching up
// would show as a burst of short ones.
constexpr Micros kPaceSlack = 1'000;

struct State {
  explicit State(Device& d) : device(d), decoder(d.charset()) {}
  Device& device;
  Screen screen;
  KeyDecoder decoder;
  std::optional<Key> pending;
  AnsiInterpreter ansi;
  std::function<void()> cleanup;
  // Back-to-back pauses are scheduled from the previous deadline, so that
  // thousands of them add up without drift.
  bool pacing = false;
  Micros pace_deadline = 0;
};

std::unique_ptr<State> g_state;

State& state() {
  if (g_state == nullptr) throw std::logic_error("console used outside a session");
  return *g_state;
}

[[noreturn]] void stop(State& s, StopReason reason) {
  if (auto cleanup = std::exchange(s.cleanup, nullptr)) cleanup();
  throw Stopped{reason};
}

// One wait of the device; decoded input joins the key queue.
void wait_once(State& s, WaitFor what, std::optional<Micros> deadline) {
  std::string input;
  const StopReason reason = s.device.wait(what, deadline, input);
  const Micros now = s.device.now();
  if (!input.empty()) s.decoder.feed(input, now);
  s.decoder.expire(now);
  if (reason != StopReason::None) stop(s, reason);
}

// Where the next pause starts: its predecessor's deadline, or now.
Micros pace_start(const State& s, Micros now) {
  return (s.pacing && s.pace_deadline >= now - kPaceSlack) ? s.pace_deadline : now;
}

// Waits out a pause until `deadline`. Its waits also end when a held
// Escape times out, so that a key typed later during the pause does not
// join it.
void wait_until(State& s, Micros deadline) {
  while (s.device.now() < deadline) {
    const std::optional<Micros> escape = s.decoder.deadline();
    wait_once(s, WaitFor::Pause, escape ? std::min(*escape, deadline) : deadline);
  }
  s.pacing = true;
  s.pace_deadline = deadline;
}

// Notes a pause and shows the model as it begins; returns its start.
Micros begin_pause(State& s, PauseKind kind, long count) {
  s.device.note_pause(kind, count, pace_start(s, s.device.now()));
  s.device.present();
  return pace_start(s, s.device.now());
}

void pause_for(PauseKind kind, long count, Micros length) {
  State& s = state();
  const Micros start = begin_pause(s, kind, count);
  wait_until(s, start + std::max<Micros>(length, 0));
}

bool is_char(const Key& k, std::uint8_t code) { return k.name == KeyName::Character && k.code == code; }

}  // namespace

// --- Session ----------------------------------------------------------------

Session::Session(Device& device) {
  if (g_state != nullptr) throw std::logic_error("a console session is already open");
  g_state = std::make_unique<State>(device);
  device.attach(g_state->screen);
}

Session::~Session() { g_state.reset(); }

const Screen& Session::screen() const { return state().screen; }

// --- Screen -----------------------------------------------------------------

void set_screen_mode(ScreenMode mode) { state().screen.set_mode(mode); }
ScreenMode screen_mode() { return state().screen.mode(); }
int terminal_rows() { return state().device.terminal_rows(); }
void clear_screen() { state().screen.clear(); }
void set_foreground(Colour c) { state().screen.set_foreground(c); }
void set_background(Colour c) { state().screen.set_background(c); }
void move_cursor(int row, int column) { state().screen.move_cursor(row, column); }
void set_cursor_visible(bool visible) { state().screen.set_cursor_visible(visible); }
void put_text(std::string_view bytes) { state().screen.put_text(bytes); }

void put_line(std::string_view bytes) {
  Screen& screen = state().screen;
  screen.put_text(bytes);
  screen.put_text("\r\n");
}

// --- Keys -------------------------------------------------------------------

std::optional<Key> poll_key() {
  State& s = state();
  if (s.pending) return std::exchange(s.pending, std::nullopt);
  if (s.decoder.empty()) wait_once(s, WaitFor::Key, s.device.now());
  return s.decoder.next();
}

Key read_key_event() {
  State& s = state();
  if (s.pending) return *std::exchange(s.pending, std::nullopt);
  s.pacing = false;
  for (;;) {
    s.decoder.expire(s.device.now());
    if (auto key = s.decoder.next()) return *key;
    s.device.present();
    wait_once(s, WaitFor::Key, s.decoder.deadline());
  }
}

std::uint8_t read_key() { return read_key_event().code; }

std::string read_line(std::size_t limit) {
  Screen& screen = state().screen;
  std::string text;
  for (;;) {
    const Key key = read_key_event();
    if (is_char(key, 13)) return text;
    if (is_char(key, 8) || key.name == KeyName::Left) {
      if (text.empty()) continue;
      text.pop_back();
      // Cursor left (to the end of the row above from column 1), a blank in
      // the current colours, cursor left.
      int row = screen.cursor_row();
      int column = screen.cursor_column() - 1;
      if (column < 1 && row > 1) {
        --row;
        column = kColumns;
      }
      column = std::max(column, 1);
      screen.set_cell(row, column, Cell{' ', screen.foreground(), screen.background(), false});
      screen.move_cursor(row, column);
      continue;
    }
    if (key.code == 0) continue;  // keys without a character
    if (text.size() >= limit) continue;
    text += static_cast<char>(key.code);
    screen.put_text(std::string_view(&text.back(), 1));
  }
}

std::optional<int> read_number() {
  State& s = state();
  // Blanks, Tab and Enter before the number are skipped, without echo, so
  // that the digits always start right behind the prompt.
  Key key = read_key_event();
  while (is_char(key, ' ') || is_char(key, '\t') || is_char(key, 13)) key = read_key_event();
  bool negative = false;
  if (is_char(key, '+') || is_char(key, '-')) {
    negative = key.code == '-';
    s.screen.put_text(std::string(1, static_cast<char>(key.code)));
    key = read_key_event();
  }
  bool any_digit = false;
  long long value = 0;
  while (key.name == KeyName::Character && key.code >= '0' && key.code <= '9') {
    any_digit = true;
    value = std::min<long long>(value * 10 + (key.code - '0'), static_cast<long long>(INT_MAX) + 1);
    s.screen.put_text(std::string(1, static_cast<char>(key.code)));
    key = read_key_event();
  }
  s.pending = key;
  if (!any_digit) return std::nullopt;
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// --- Pauses -----------------------------------------------------------------

void pause_ms(long n) { pause_for(PauseKind::Milliseconds, n, static_cast<Micros>(n) * 1000); }

void spin_pause(long n) {
  pause_for(PauseKind::Units, n, static_cast<Micros>(n) * state().device.pause_unit());
}

// The loop "spin_pause(n), then poll_key, again while there is no key"
// without its wake-ups: one wait for the first key, then the rest of the
// pause in which the loop's poll would find it. Each pause the loop would
// have made is noted, at the time it would have begun.
Key pause_until_key(long n) {
  State& s = state();
  const Micros period = std::max<Micros>(static_cast<Micros>(n) * s.device.pause_unit(), 0);
  const Micros start = begin_pause(s, PauseKind::Units, n);
  std::optional<Key> key = std::exchange(s.pending, std::nullopt);
  while (!key) {
    s.decoder.expire(s.device.now());
    key = s.decoder.next();
    if (!key) wait_once(s, WaitFor::Key, s.decoder.deadline());
  }
  // The first poll at or after the key's arrival, one whole pause at least.
  const Micros arrived = s.device.now();
  const Micros pauses = period > 0 ? std::max<Micros>(1, (arrived - start + period - 1) / period) : 1;
  for (Micros k = 1; k < pauses; ++k) s.device.note_pause(PauseKind::Units, n, start + k * period);
  wait_until(s, start + pauses * period);
  return *key;
}

// --- Standard output --------------------------------------------------------

void write_stdout(std::string_view bytes) {
  State& s = state();
  std::string text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    if (ch == '\n') text += '\r';
    text += ch;
  }
  if (s.device.stdout_is_console()) {
    s.ansi.play(s.screen, text);
  } else {
    s.device.write_stdout(text);
  }
}

void set_stdout_ice_colours(bool on) {
  State& s = state();
  if (s.device.stdout_is_console()) s.screen.set_ice_colours(on);
}

// --- Program life -----------------------------------------------------------

void on_stop(std::function<void()> cleanup) { state().cleanup = std::move(cleanup); }

void end_if_stopped() {
  State& s = state();
  if (const StopReason reason = s.device.stop_reason(); reason != StopReason::None) stop(s, reason);
}

}  // namespace console
