// The virtual device: scripted input at virtual times, a clock that pauses
// advance at once, and every frame offered to the test.
#include "console/virtual_device.h"

#include <algorithm>

namespace console {

VirtualDevice& VirtualDevice::type_at(Micros at, std::string bytes) {
  Event e{at, std::move(bytes), StopReason::None};
  auto pos = std::upper_bound(timed_.begin() + static_cast<std::ptrdiff_t>(next_timed_), timed_.end(), e,
                              [](const Event& a, const Event& b) { return a.at < b.at; });
  timed_.insert(pos, std::move(e));
  return *this;
}

VirtualDevice& VirtualDevice::type(std::string bytes) {
  on_key_wait_.push_back(std::move(bytes));
  return *this;
}

VirtualDevice& VirtualDevice::stop_at(Micros at, StopReason reason) {
  Event e{at, {}, reason};
  auto pos = std::upper_bound(timed_.begin() + static_cast<std::ptrdiff_t>(next_timed_), timed_.end(), e,
                              [](const Event& a, const Event& b) { return a.at < b.at; });
  timed_.insert(pos, std::move(e));
  return *this;
}

VirtualDevice& VirtualDevice::on_frame(std::function<void(const Screen&, Micros)> watcher) {
  watchers_.push_back(std::move(watcher));
  return *this;
}

long VirtualDevice::total(PauseKind kind) const {
  long sum = 0;
  for (const Pause& p : pauses_)
    if (p.kind == kind) sum += p.count;
  return sum;
}

void VirtualDevice::present() {
  ++frames_;
  for (auto& w : watchers_) w(*screen_, now_);
}

void VirtualDevice::note_pause(PauseKind kind, long count, Micros start) {
  pauses_.push_back(Pause{kind, count, start});
}

StopReason VirtualDevice::wait(WaitFor what, std::optional<Micros> deadline, std::string& input) {
  // Timed input due by now arrives first.
  if (next_timed_ < timed_.size() && timed_[next_timed_].at <= now_) {
    const Event& e = timed_[next_timed_++];
    input += e.bytes;
    return e.stop;
  }
  // A key wait with a deadline is waiting out a lone Escape: the next chunk
  // comes only after that, as a later read of the terminal would.
  if (what == WaitFor::Key && !deadline && next_on_key_wait_ < on_key_wait_.size()) {
    input += on_key_wait_[next_on_key_wait_++];
    return StopReason::None;
  }
  const bool timed_left = next_timed_ < timed_.size();
  if (deadline && (!timed_left || timed_[next_timed_].at > *deadline)) {
    now_ = std::max(now_, *deadline);
    return StopReason::None;
  }
  if (!timed_left) throw ScriptExhausted{};
  const Event& e = timed_[next_timed_++];
  now_ = std::max(now_, e.at);
  input += e.bytes;
  return e.stop;
}

}  // namespace console
