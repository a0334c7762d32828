// The device over a link (see link_device.h).
#include "link_device.h"

#include "console/log_line.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <utility>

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
// A terminal's answer longer than this is no answer: passed on as typed.
constexpr std::size_t kMaxReply = 32;
constexpr int kDoorIdleMinutes = 10;
constexpr int kMaxIdleMinutes = 1440;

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

Micros Clock::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Micros>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

LinkDevice::LinkDevice(const LinkOptions& options)
    : pause_unit_(options.pause_unit),
      charset_(options.charset),
      // The one place where a device's render options are built.
      presenter_(render_options({.term = options.term,
                                 .socket_door = options.socket_door,
                                 .cp437 = options.charset == Charset::Cp437,
                                 .truecolor = options.truecolor}),
                 options.words,
                 [this](std::string_view bytes) { send(bytes); }) {}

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
  if (hides_status_display_) hide_status_display();
}

void LinkDevice::hide_status_display() {
  send(Renderer::status_display_query() + Renderer::status_display(0));
  status_answer_awaited_ = true;
  status_answer_until_ = now() + kLateStatusAnswer;
  const int rows_before = presenter_.rows();
  const Micros end = now() + kStatusAnswerWait;
  while (status_answer_awaited_ && !lost() && stop_signals::stop() == StopReason::None && now() < end)
    receive_input(poll_time(end - now()), early_input_, true);
  early_input_ += std::exchange(reply_, {});  // no answer's beginning after all
  // No answer: a terminal without a status display. An answer of none: no
  // row to give back.
  if (status_answer_awaited_ || status_found_ == 0) return;
  // A status line that was shown gives its row back: the size follows.
  const Micros resized_by = now() + kStatusAnswerWait;
  while (presenter_.rows() == rows_before && rows_before > 0 && !lost() && stop_signals::stop() == StopReason::None &&
         now() < resized_by) {
    window_events();
    receive_input(poll_time(resized_by - now()), early_input_, false);
  }
}

void LinkDevice::take_over_again() {
  if (hides_status_display_) send(Renderer::status_display(0));
  asked_rows_ = 0;
}

// The answer to DECRQSS for DECSSDT: ESC P 1 $ r <type> $ ~ ESC \\ (or
// ESC P 0 $ r ESC \\ where it is not known); never a key. During the
// start's wait an answer cut between two reads is held for its rest; later
// only a whole one is taken out, so that no key is ever held back.
void LinkDevice::receive_input(std::optional<Micros> timeout, std::string& input, bool starting) {
  if (status_answer_awaited_ && now() >= status_answer_until_) status_answer_awaited_ = false;
  if (!status_answer_awaited_) {
    input += std::exchange(reply_, {});
    receive(timeout, input);
    return;
  }
  std::string got = std::exchange(reply_, {});
  receive(timeout, got);
  const std::size_t start = got.find("\x1bP");
  const bool answer = start != std::string::npos &&
                      (start + 2 == got.size() || got[start + 2] == '0' || got[start + 2] == '1');
  if (!answer) {
    if (starting && !got.empty() && got.back() == '\x1b') {
      reply_.assign(1, '\x1b');  // perhaps the answer's first byte
      got.pop_back();
    }
    input += got;
    return;
  }
  input.append(got, 0, start);
  const std::size_t end = got.find("\x1b\\", start);
  if (end == std::string::npos) {
    if (starting && got.size() - start <= kMaxReply) reply_ = got.substr(start);  // the rest is to come
    else input.append(got, start);
    return;
  }
  const std::string text = got.substr(start + 2, end - start - 2);
  status_answer_awaited_ = false;
  if (text.starts_with("1$r") && text.ends_with("$~")) {
    const std::string type = text.substr(3, text.size() - 5);
    if (type == "1" || type == "2") status_found_ = type[0] - '0';
    presenter_.note_status_display_found(status_found_);
    refresh_crash_restore();
  }
  input.append(got, end + 2);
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
