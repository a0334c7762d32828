// The key decoder: terminal input bytes, with the time they arrived, to keys.
// A pure class: no file descriptors, no clock of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/vocabulary.h"

namespace console {

class KeyDecoder {
 public:
  // How long a lone Escape waits for the rest of a sequence. A terminal
  // sends a key's sequence in one write, so locally its bytes come
  // together; over a network they may be split between packets a few
  // milliseconds apart (the wait counts from the last byte that came).
  // 25 ms covers such a split and is still too short to be felt as a lag
  // after Escape, or to swallow a key typed after it.
  static constexpr Micros kEscapeTimeout = 25'000;
  // A paste whose end marker has not come ends when no byte has come for
  // this long: a terminal sends a paste at once, in one burst or a few,
  // and a lost marker must not turn the Enter typed after it into a blank.
  static constexpr Micros kPasteGap = 1'000'000;

  explicit KeyDecoder(Charset encoding = Charset::Utf8) : encoding_(encoding) {}

  // Decodes bytes that arrived at `now`. Complete keys are queued; an
  // incomplete sequence is held until more bytes come or it times out.
  void feed(std::string_view bytes, Micros now);
  // Resolves a held incomplete sequence whose timeout has passed by `now`
  // (a lone Escape becomes the Escape key).
  void expire(Micros now);
  // When the held incomplete sequence times out, if one is held.
  std::optional<Micros> deadline() const;
  // The next decoded key, in order. A typed character CP437 lacks gives the
  // keys of its closest CP437 form; a combining mark that comes after its
  // letter was taken gives a Backspace for each key of the letter's old form,
  // then the new form (key_decoder.cpp tells the rules).
  std::optional<Key> next();
  bool empty() const { return keys_.empty(); }

 private:
  // The character typed last, while a combining mark may still join it.
  struct Typed {
    char32_t joined = 0;       // the character with the marks joined so far
    char32_t before = 0;       // the character typed before it, if any
    std::string stored;        // its CP437 form, as keys from `first` on
    std::uint64_t first = 0;   // the number of keys decoded before its form
    bool joining = false;      // after a zero-width joiner: the next character joins
    bool open_flag = false;    // one half of a flag: the other half joins
  };

  // Takes every whole key off the front of held_ into keys_.
  void decode();
  // Queues a key that is not a typed character; no mark joins what came before.
  void push_key(Key key);
  // Queues the keys of a typed character, or joins it to the one before.
  void type(char32_t cp);
  // Makes `stored` the form of the character typed last.
  void store_form(const std::string& stored);
  Charset encoding_;
  std::string held_;        // the bytes of one unfinished key (fewer than 64)
  bool skipping_ = false;   // dropping the rest of an overlong sequence
  Micros held_since_ = 0;   // when held_ last grew (or the skipping last took a byte)
  bool after_cr_ = false;   // the last byte taken was a CR: a NUL or LF next is its Enter's
  bool pasting_ = false;    // between a paste's two markers
  Micros last_byte_ = 0;    // when bytes last came
  std::deque<Key> keys_;
  std::uint64_t taken_ = 0;  // keys taken by next() so far
  std::optional<Typed> typed_;
};

}  // namespace console
