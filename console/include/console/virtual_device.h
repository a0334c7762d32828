// The virtual device, for tests: scripted key presses at virtual times, a
// virtual clock that every pause advances at once, and the model read back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/device.h"

namespace console {

class VirtualDevice : public Device {
 public:
  struct Pause {
    PauseKind kind;
    long count;
    Micros start;  // virtual time at which it began
    friend bool operator==(const Pause&, const Pause&) = default;
  };

  // `unit` is the virtual length of one pause unit (1 µs by default, so that
  // a virtual time in µs is also a count of units).
  explicit VirtualDevice(Micros unit = 1) : unit_(unit) {}

  // Input bytes that arrive at virtual time `at` (µs). Each chunk is one read
  // of the terminal: an incomplete sequence at its end times out as a lone
  // Escape would.
  VirtualDevice& type_at(Micros at, std::string bytes);
  // Input bytes that arrive when the program next waits for a key with
  // nothing queued (read_key, read_line, read_number): one chunk per wait.
  VirtualDevice& type(std::string bytes);
  // A stop (Ctrl-C, a hang-up ...) that arrives at virtual time `at`.
  VirtualDevice& stop_at(Micros at, StopReason reason);
  // Called at every present(), with the model: lets a test look at the
  // screen at each moment a person could see it.
  VirtualDevice& on_frame(std::function<void(const Screen&, Micros now)> watcher);
  // Standard output as a file rather than the console's terminal.
  VirtualDevice& redirect_stdout() { stdout_is_console_ = false; return *this; }
  // The rows the far side's window is said to have (0, the default: it has
  // not said).
  VirtualDevice& set_terminal_rows(int rows) { terminal_rows_ = rows; return *this; }

  // What the program did.
  const std::vector<Pause>& pauses() const { return pauses_; }
  const std::string& stdout_bytes() const { return stdout_; }
  int frames() const { return frames_; }
  Micros clock() const { return now_; }
  // Sum of the pause counts of one kind.
  long total(PauseKind kind) const;

  // Thrown when the program waits for a key and the script has none left.
  struct ScriptExhausted {};

  // Device.
  void present() override;
  Micros now() override { return now_; }
  StopReason wait(WaitFor what, std::optional<Micros> deadline, std::string& input) override;
  Micros pause_unit() const override { return unit_; }
  void note_pause(PauseKind kind, long count, Micros start) override;
  bool stdout_is_console() const override { return stdout_is_console_; }
  void write_stdout(std::string_view bytes) override { stdout_ += bytes; }
  int terminal_rows() const override { return terminal_rows_; }

 private:
  struct Event {
    Micros at;
    std::string bytes;
    StopReason stop = StopReason::None;
  };
  Micros unit_;
  Micros now_ = 0;
  std::vector<Event> timed_;        // sorted by time, stable
  std::size_t next_timed_ = 0;
  std::vector<std::string> on_key_wait_;
  std::size_t next_on_key_wait_ = 0;
  std::vector<Pause> pauses_;
  std::string stdout_;
  bool stdout_is_console_ = true;
  int terminal_rows_ = 0;
  int frames_ = 0;
  std::vector<std::function<void(const Screen&, Micros)>> watchers_;
};

}  // namespace console
