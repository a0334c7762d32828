// The device over a link (see link_device.h).
#include "link_device.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/charset.h"
#include "console/log_line.h"

#include "terminal_caps.h"

namespace console {

namespace {

constexpr Micros kMinute = 60'000'000;
// How long the start waits for the answer to the status display's question,
// and then for the size the freed row brings.
constexpr Micros kStatusAnswerWait = 500'000;
// How long the screen waits for the window to take the size it asked for
// before the notice shows.
constexpr Micros kResizeWait = 500'000;
// An answer that comes this long after the question is still taken out of
// the keys (a slow link); after it, nothing is looked for.
constexpr Micros kLateStatusAnswer = 5'000'000;
constexpr int kDoorIdleMinutes = 10;
constexpr int kMaxIdleMinutes = 1440;

// A device attributes' answer: ESC [ ? ... c (the primary ones) or
// ESC [ > ... c (the secondary), where it starts, its length, its kind
// ('?' or '>') and its parameters; `at` npos where `s` holds none whole.
struct AttributesAnswer {
  std::size_t at = std::string_view::npos, length = 0;
  char kind = 0;
  std::string_view parameters;
};

AttributesAnswer find_attributes_answer(std::string_view s) {
  for (std::size_t at = s.find("\x1b["); at != std::string_view::npos; at = s.find("\x1b[", at + 1)) {
    if (at + 2 >= s.size() || (s[at + 2] != '?' && s[at + 2] != '>')) continue;
    const std::size_t end = s.find_first_not_of("0123456789;", at + 3);
    if (end == std::string_view::npos || s[end] != 'c') continue;
    return {at, end + 1 - at, s[at + 2], s.substr(at + 3, end - at - 3)};
  }
  return {};
}

// PuTTY's (and pterm's) secondary device attributes: 0 ; 136 ; ...
bool names_putty(std::string_view parameters) { return parameters == "0;136" || parameters.starts_with("0;136;"); }

std::optional<Micros> earliest(std::optional<Micros> a, std::optional<Micros> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

int idle_minutes(const char* setting, bool door) {
  const int unset = door ? kDoorIdleMinutes : 0;
  if (setting == nullptr) return unset;
  const std::string_view text = setting;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return unset;
  if (value == 0 || (value >= 2 && value <= kMaxIdleMinutes)) return value;
  return unset;
}

std::string idle_warning(int minutes) {
  const int without = minutes - 1;
  return "No key for " + std::to_string(without) + (without == 1 ? " minute" : " minutes") +
         ": this session ends in one minute.";
}

// The steady clock: CLOCK_MONOTONIC on Linux, the performance counter on
// Windows.
Micros Clock::now() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

LinkDevice::LinkDevice(const LinkOptions& options, std::string_view enlarge)
    : pause_unit_(options.pause_unit),
      charset_(options.charset),
      // The one place where a device's render options are built.
      presenter_(render_options({.term = options.term,
                                 .socket_door = options.socket_door,
                                 .cp437 = options.charset == Charset::Cp437,
                                 .truecolor = options.truecolor,
                                 .door = options.door}),
                 NoticeWords{.enlarge = enlarge, .door = options.door},
                 [this](std::string_view bytes) { send(bytes); }),
      time_left_(options.time_left),
      idle_minutes_(options.idle_minutes),
      asks_window_size_(options.asks_window_size),
      hides_status_display_(options.hides_status_display) {}

LinkOptions link_options_from_environment(Micros pause_unit, bool door, bool socket_door,
                                          const std::string& codeset) {
  LinkOptions options;
  options.pause_unit = pause_unit;
  const char* idle = std::getenv("VEXL_IDLE_MINUTES");
  options.idle_minutes = idle_minutes(idle, door || socket_door);
  if (socket_door) {
    options.charset = Charset::Cp437;
    options.socket_door = true;
    // SyncTERM, the scene's client, keeps a status line on the bottom row
    // unless told (others ignore the request).
    options.hides_status_display = true;
    return options;
  }
  const char* term = std::getenv("TERM");
  options.term = term;
  options.charset = choose_charset(std::getenv("VEXL_CHARSET"), term, codeset);
  const char* colorterm = std::getenv("COLORTERM");
  options.truecolor =
      colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  // VEXL_DOOR, set by the launcher for every run: 1 a stdio door, 0 not;
  // unset, a run with the sysop's idle setting is a stdio door.
  const char* door_setting = std::getenv("VEXL_DOOR");
  options.door = door || (door_setting != nullptr ? std::strcmp(door_setting, "1") == 0 : idle != nullptr);
  // The sysop's way out for callers whose terminal breaks on the request.
  const char* window_request = std::getenv("VEXL_WINDOW_REQUEST");
  options.asks_window_size =
      options.charset == Charset::Utf8 && (window_request == nullptr || strcasecmp(window_request, "off") != 0);
  options.hides_status_display = term != nullptr && strcasecmp(term, "syncterm") == 0;
  return options;
}

// Handlers first, so that no stop or crash can find the link changed without
// them; finish() undoes the two in the reverse order.
void LinkDevice::start() {
  stop_signals::install(signal_setup());
  stop_signals::set_crash_target(crash_link(), crash_restore());
  stop_signals::set_crash_restore(wire(presenter_.full_reset()));
  started_ = true;
  if (time_left_) time_end_ = now() + *time_left_;
  last_key_ = now();
  open_link();
  if (asks_window_size_) ask_terminal_kind();
  if (const std::string modes = presenter_.modes_on(); !modes.empty()) send(modes);
  if (hides_status_display_) hide_status_display();
}

// PuTTY and pterm end with a failed assertion when the window is resized
// by hand after a size request: no request to them. The question goes with
// the primary attributes', which every terminal answers after it; the wait
// ends with that answer, or after kResizeWait. An answer that comes later
// is still taken out of the keys for a while.
void LinkDevice::ask_terminal_kind() {
  send(Renderer::device_attributes_query());
  primary_answered_ = false;
  attributes_until_ = now() + kLateStatusAnswer;
  const Micros end = now() + kResizeWait;
  std::string got;
  while (!primary_answered_ && !lost() && stop_signals::stop() == StopReason::None && now() < end) {
    receive(poll_time(end - now()), got);
    take_attribute_answers(got);
  }
  early_input_ += got;
}

void LinkDevice::take_attribute_answers(std::string& got) {
  for (AttributesAnswer a; !primary_answered_ && (a = find_attributes_answer(got)).at != std::string::npos;) {
    if (a.kind == '>' && names_putty(a.parameters)) asks_window_size_ = false;
    if (a.kind == '?') primary_answered_ = true;
    got.erase(a.at, a.length);
  }
}

void LinkDevice::hide_status_display() {
  send(Renderer::status_display_query() + Renderer::status_display(0));
  status_reply_.await();
  status_answer_until_ = now() + kLateStatusAnswer;
  const int rows_before = presenter_.rows();
  const Micros end = now() + kStatusAnswerWait;
  while (status_reply_.awaiting() && !lost() && stop_signals::stop() == StopReason::None && now() < end)
    receive_input(poll_time(end - now()), early_input_, true);
  early_input_ += status_reply_.release();  // no answer's beginning after all
  // No answer: a terminal without a status display. An answer of none: no
  // row to give back.
  if (status_reply_.awaiting() || status_found_ == 0) return;
  // A status line that was shown gives its row back: the size follows.
  const Micros resized_by = now() + kStatusAnswerWait;
  while (presenter_.rows() == rows_before && rows_before > 0 && !lost() && stop_signals::stop() == StopReason::None &&
         now() < resized_by) {
    window_events();
    receive_input(poll_time(resized_by - now()), early_input_, false);
  }
}

void LinkDevice::take_over_again() {
  if (const std::string modes = presenter_.modes_on(); !modes.empty()) send(modes);
  if (hides_status_display_) send(Renderer::status_display(0));
  asked_rows_ = 0;
}

// The status display's answer taken out of what comes (status_reply.h):
// during the start's wait an answer cut between two reads is held for its
// rest; later only a whole one is taken out.
void LinkDevice::receive_input(std::optional<Micros> timeout, std::string& input, bool starting) {
  if (!primary_answered_ && now() < attributes_until_) {
    std::string got;
    receive_status_input(timeout, got, starting);
    take_attribute_answers(got);
    input += got;
    return;
  }
  receive_status_input(timeout, input, starting);
}

void LinkDevice::receive_status_input(std::optional<Micros> timeout, std::string& input, bool starting) {
  if (status_reply_.awaiting() && now() >= status_answer_until_) status_reply_.stop_awaiting();
  std::string got;
  receive(timeout, got);
  const status_reply::Decoded decoded = status_reply_.feed(got, starting);
  input += decoded.data;
  if (decoded.type) {
    status_found_ = *decoded.type;
    presenter_.note_status_display_found(status_found_);
    refresh_crash_restore();
  }
}

void LinkDevice::finish() {
  if (screen_ != nullptr && !lost() && !ended_) {
    present();
    presenter_.leave(*screen_);
  }
  stop_signals::set_crash_target(-1, nullptr);
  close_link();
  stop_signals::remove();
  started_ = false;
}

void LinkDevice::present() {
  if (screen_ == nullptr || lost() || ended_) return;
  window_events();
  if (asks_window_size_ && !presenter_.fits(*screen_) && asked_rows_ != screen_->rows() &&
      presenter_.rows() > 0) {
    // Asked first; the notice only if the window does not take the size.
    asked_rows_ = screen_->rows();
    presenter_.note_window_asked();
    // Never smaller than it is: only what falls short grows.
    send(Renderer::window_size_request(std::max(presenter_.rows(), screen_->rows()),
                                       std::max(presenter_.columns(), kColumns)));
    asking_until_ = now() + kResizeWait;
    refresh_crash_restore();
  }
  if (presenter_.fits(*screen_)) asking_until_.reset();  // the window took the size
  else if (asking_window()) return;  // no notice while the window may still change
  if (presenter_.present(*screen_)) refresh_crash_restore();
}

void LinkDevice::refresh_crash_restore() {
  if (started_ && screen_ != nullptr) stop_signals::set_crash_restore(wire(presenter_.farewell(*screen_)));
}

void LinkDevice::end_run(std::string_view text) {
  present();
  if (screen_ != nullptr) presenter_.last_line(*screen_, text);
  ended_ = true;
}

StopReason LinkDevice::wait(WaitFor, std::optional<Micros> deadline, std::string& input) {
  input += early_input_;
  early_input_.clear();
  for (;;) {
    if (const StopReason stop = stop_signals::stop(); stop != StopReason::None) return stop;
    if (lost() || ended_) return StopReason::HangUp;
    if (time_end_ && now() >= *time_end_) {
      end_run("Your time on the board is up.");
      end_note_ = kTimeUpNote;
      return StopReason::HangUp;
    }
    if (!input.empty()) {
      last_key_ = now();
      if (warned_) {
        warned_ = false;
        presenter_.set_bottom_line(std::nullopt);
      }
    }
    if (const std::optional<Micros> end = idle_end_at(); end && now() >= *end) {
      stop_signals::record_stop(StopReason::HangUp);  // as a hang-up: every answer kept
      end_note_ = kIdleEndNote;
      return StopReason::HangUp;
    }
    if (const std::optional<Micros> warn = idle_warning_at(); warn && !warned_ && now() >= *warn) {
      warned_ = true;
      presenter_.set_bottom_line(idle_warning(idle_minutes_));
    }
    // Held while the screen does not fit; keys typed meanwhile are kept.
    const bool held = presenter_.holding() || asking_window();
    present();
    if (fits() && held) return StopReason::None;  // the program was held: it looks at the time again
    if (fits() && !input.empty()) return StopReason::None;
    std::optional<Micros> until = earliest(earliest(fits() ? deadline : std::nullopt, time_end_),
                                           warned_ ? idle_end_at() : idle_warning_at());
    if (!fits() && asking_window()) until = earliest(until, asking_until_);
    // A deadline already passed still reads what has come (poll_key).
    const bool due = fits() && deadline && now() >= *deadline;
    receive_input(until ? poll_time(*until - now()) : std::nullopt, input, false);
    if (!input.empty()) last_key_ = now();
    if (stop_signals::stop() != StopReason::None || lost()) continue;
    if (warned_ && !input.empty()) continue;  // the warning taken away first
    if (fits() && !input.empty()) return StopReason::None;
    if (due || (fits() && deadline && now() >= *deadline)) return StopReason::None;
  }
}

std::optional<Micros> LinkDevice::idle_warning_at() const {
  if (idle_minutes_ <= 0) return std::nullopt;
  return last_key_ + static_cast<Micros>(idle_minutes_ - 1) * kMinute;
}

std::optional<Micros> LinkDevice::idle_end_at() const {
  if (idle_minutes_ <= 0) return std::nullopt;
  return last_key_ + static_cast<Micros>(idle_minutes_) * kMinute;
}

}  // namespace console
