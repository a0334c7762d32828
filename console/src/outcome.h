// What an attempt that may fail gives back: its value, or why there is
// none. The one shape in which the console answers "could not" (opening a
// terminal, reading a drop file, taking over a socket): the reason travels
// with the answer, and the value cannot be reached without asking first.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace console {

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}  // NOLINT: a value is a success
  static Outcome failure(std::string why) {
    Outcome o;
    o.why_ = std::move(why);
    return o;
  }

  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why there is no value ("" when there is one).
  const std::string& why() const { return why_; }

 private:
  Outcome() = default;
  std::optional<T> value_;
  std::string why_;
};

}  // namespace console
