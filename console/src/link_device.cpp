// The device over a link (see link_device.h).
#include "link_device.h"

#include <algorithm>
#include <csignal>
#include <ctime>

namespace console {

Micros Clock::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Micros>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

LinkDevice::LinkDevice(Micros pause_unit, Charset charset, bool truecolor, NoticeWords words)
    : pause_unit_(pause_unit),
      charset_(charset),
      presenter_(render_options(charset, truecolor), words, [this](std::string_view bytes) { send(bytes); }) {}

// Handlers first, so that no signal can find the link changed without
// them; finish() undoes the two in the reverse order.
void LinkDevice::start() {
  stop_signals::install(signal_setup());
  stop_signals::set_crash_target(crash_fd(), crash_termios());
  stop_signals::set_crash_restore(wire(Renderer::reset_sequence()));
  started_ = true;
  if (time_left_) time_end_ = now() + *time_left_;
  open_link();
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
  if (presenter_.present(*screen_) && started_)
    stop_signals::set_crash_restore(wire(presenter_.farewell(*screen_)));
}

void LinkDevice::end_run(std::string_view text) {
  present();
  if (screen_ != nullptr) presenter_.last_line(*screen_, text);
  ended_ = true;
}

int LinkDevice::wait(WaitFor, std::optional<Micros> deadline, std::string& input) {
  input += early_input_;
  early_input_.clear();
  for (;;) {
    if (const int sig = stop_signals::stop(); sig != 0) return sig;
    if (lost() || ended_) return SIGHUP;
    if (time_end_ && now() >= *time_end_) {
      end_run("Your time on the board is up.");
      return SIGHUP;
    }
    // Held while the screen does not fit; keys typed meanwhile are kept.
    const bool held = presenter_.holding();
    present();
    if (fits() && held) return 0;  // the program was held: it looks at the time again
    if (fits() && !input.empty()) return 0;
    std::optional<Micros> until = fits() ? deadline : std::nullopt;
    if (time_end_) until = until ? std::min(*until, *time_end_) : *time_end_;
    // A deadline already passed still reads what has come (poll_key).
    const bool due = fits() && deadline && now() >= *deadline;
    receive(until ? poll_time(*until - now()) : std::nullopt, input);
    if (stop_signals::stop() != 0 || lost()) continue;
    if (fits() && !input.empty()) return 0;
    if (due || (fits() && deadline && now() >= *deadline)) return 0;
  }
}

}  // namespace console
