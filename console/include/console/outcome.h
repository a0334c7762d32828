// What an attempt that may fail gives back: its value, or why there is
// none. The one shape in which the console answers "could not" (opening a
// terminal, reading a drop file, taking over a socket, writing a durable
// file): the reason travels with the answer, and the value cannot be
// reached without asking first. True means it worked.
//
// `Why` is a sentence for the console's own openings and a `FileError` for
// a file's calls. An attempt that gives nothing back when it works is an
// `Outcome<void, Why>`: `done()`, or `failure(why)`.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace console {

template <class T, class Why = std::string>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}  // NOLINT: a value is a success
  static Outcome failure(Why why) {
    Outcome o;
    o.why_ = std::move(why);
    return o;
  }

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why there is no value (an empty `Why`, "" for a sentence, when there is one).
  const Why& why() const { return why_; }

 private:
  Outcome() = default;
  std::optional<T> value_;
  Why why_{};
};

// An attempt with nothing to give back: it was done, or why it was not.
template <class Why>
class [[nodiscard]] Outcome<void, Why> {
 public:
  static Outcome done() { return Outcome(); }
  static Outcome failure(Why why) {
    Outcome o;
    o.failed_ = true;
    o.why_ = std::move(why);
    return o;
  }

  explicit operator bool() const { return !failed_; }
  // Why it was not done (an empty `Why` when it was).
  const Why& why() const { return why_; }

 private:
  Outcome() = default;
  bool failed_ = false;
  Why why_{};
};

}  // namespace console
