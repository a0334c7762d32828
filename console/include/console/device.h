// The device behind the screen model: the real terminal, a BBS's socket, or
// the virtual device of the tests. The console core owns the model, the key
// decoder and the key queue; a device shows the model, tells the time and
// waits for input bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/vocabulary.h"

namespace console {

enum class PauseKind { Units, Milliseconds };

// What a wait is for: a pause runs to its deadline; a key wait ends as soon
// as input arrives (its deadline, if any, is a lone Escape's timeout).
enum class WaitFor { Pause, Key };

class Device {
 public:
  virtual ~Device() = default;

  // The model this device shows; set once by the console before use.
  virtual void attach(Screen& screen) { screen_ = &screen; }
  // Takes the far side over for the program (raw mode, the signal handlers,
  // the size asked); once, after attach().
  virtual void start() {}
  // The final frame, and the far side as it was found; once, at the end,
  // whatever ended the program.
  virtual void finish() {}
  // Shows the model: called before every wait and at the end.
  virtual void present() = 0;
  // The monotonic clock.
  virtual Micros now() = 0;
  // Waits until `deadline` (for ever when there is none) or until input
  // arrives, and appends the bytes read to `input`. Returns the stop if one
  // arrived, else StopReason::None. A device may return early with nothing
  // read; the console waits again.
  virtual StopReason wait(WaitFor what, std::optional<Micros> deadline, std::string& input) = 0;
  // The real length of one spin_pause unit.
  virtual Micros pause_unit() const = 0;
  // Told of every pause the program asks for, with the time it begins (the
  // virtual device records them).
  virtual void note_pause(PauseKind, long /*count*/, Micros /*start*/) {}
  // Whether standard output is the console's own terminal (then write_stdout
  // plays through the ANSI interpreter).
  virtual bool stdout_is_console() const = 0;
  // Standard output when it is not the console's terminal.
  virtual void write_stdout(std::string_view bytes) = 0;
  // The far side's character set, for typed bytes and the screen alike.
  virtual Charset charset() const { return Charset::Utf8; }
  // The rows of the far side's screen; 0 while unknown.
  virtual int terminal_rows() const { return 0; }
  // The stop that has arrived outside a wait, if any: a stop interrupts a
  // blocking call of the program itself (opening a named pipe, say), and
  // the program asks here whether to end.
  virtual StopReason stop_reason() const { return StopReason::None; }
  // Why the device itself ended the run (the caller's time on the board
  // up, the idle minutes passed), for the sysop's log; empty when it did not.
  virtual std::string_view end_note() const { return {}; }

 protected:
  Screen* screen_ = nullptr;
};

// Installs a device as the program-wide console's device for the scope of
// the object, with a fresh model, key queue and pending key; used by
// run_program and by the tests.
class Session {
 public:
  explicit Session(Device& device);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // The model, read back by tests.
  const Screen& screen() const;
};

}  // namespace console
