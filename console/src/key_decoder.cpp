// The key decoder: terminal input bytes to keys.
//
// Each key is taken whole off the front of the bytes held: a character (UTF-8
// decoded and mapped to CP437, or one CP437 byte), a control byte, an escape
// sequence, or Alt plus a key. What cannot be finished yet stays held until
// more bytes come or its timeout passes. The held bytes are parsed again from
// their first byte whenever more arrive, so the way the input is split across
// feed() calls never changes the keys (but for a combining mark that comes
// after its letter was taken by next(): see below).
//
// Where terminals leave room, the decoder chooses:
// - Invalid UTF-8 is dropped without a key. A stray continuation byte, C0,
//   C1 and F5-FF are dropped; a character broken off (by a byte that cannot
//   continue it, an overlong form or a surrogate) is dropped up to that byte,
//   which is decoded afresh. A typed C1 control is Key{0, Other}.
// - A typed character CP437 lacks becomes its closest CP437 form (see
//   closest_cp437.h), one key per stored byte: "Ж" is the keys 'Z' 'h', and
//   what has no form is the placeholder 0xFE. Invisible format characters
//   (a zero-width space, a direction mark) give no key.
// - A typed glyph of CP437's control range (U+263A, U+266A, U+2190 ...,
//   U+2302) is a character CP437 lacks as text, the placeholder: it must not
//   act as Enter, Backspace or Escape. Only the raw bytes 8 and 127 are
//   Backspace.
// - A combining mark (or a variation selector, a skin tone) joins the
//   character typed before it: e and U+0301 are é. The letter is queued at
//   once, so that it shows at once; when a mark changes its form, the keys
//   of the old form are taken back while still queued, and those already
//   taken are rubbed out by as many Backspace keys, before the new form.
//   Emoji joined by a zero-width joiner, and the two halves of a flag, are
//   one placeholder. Any key that is not a typed character ends the joining;
//   a mark with nothing before it is a placeholder of its own.
// - NUL (Ctrl-@, Ctrl-Space) is a key without a character, Key{0, Other},
//   and so are SO and SI (Ctrl-N, Ctrl-O): stored in a file, they would
//   switch the character set of the terminal that shows it.
// - ESC before a key is Alt plus that key, one Key{0, Alt}; that takes in a
//   whole cursor or function key sequence too (ESC ESC [ A, rxvt's Alt+Up).
//   ESC ESC alone is Alt plus Escape.
// - A sequence that breaks the grammar (a control byte, DEL or a byte above
//   0x7E before the final byte) ends there as Key{0, Other}; the breaking byte
//   is decoded afresh. Parameter and intermediate bytes may come in any order.
// - A sequence of 64 bytes without its final byte is dropped without a key,
//   and the rest of it (parameter and intermediate bytes, then the final
//   byte) is dropped as it comes; a byte outside the grammar, or the timeout,
//   ends the dropping.
// - The timeout counts from the last byte that came for the held key, so a
//   sequence that trickles in over a slow line still joins up.
// - feed() never ends a held key by time: bytes that come in continue it,
//   since they may have sat in the terminal's buffer while the program was
//   busy, and a split sequence must not spill out as characters. Only
//   expire() ends it: a lone ESC is the Escape key, Key{0, Escape}, which
//   carries no character (a stored ESC would start a control sequence on
//   the terminal of whoever reads the file); ESC ESC is Alt plus
//   Escape, any other unfinished sequence is one Key{0, Other}, and a partial
//   UTF-8 character is dropped.
// - Enter is CR. A NUL or LF that comes right after a CR (whenever it comes)
//   is part of that Enter and makes no key: telnet's network virtual
//   terminal sends Enter as CR NUL, some hosts pass that NUL on, and others
//   send CR LF. A NUL or LF after anything else is a key as ever.
// - A paste (xterm's bracketed paste: ESC [ 200 ~ before it, ESC [ 201 ~
//   after) gives its keys as typed, but each line end in it (CR, LF, CR LF
//   or CR NUL) is one blank, so that a paste never answers more than the
//   field it lands in; the two markers make no key. A paste whose end
//   marker never comes ends when no byte has come for kPasteGap.
#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "closest_cp437.h"

namespace console {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kShiftOut = 0x0E;  // SO, Ctrl-N
constexpr std::uint8_t kShiftIn = 0x0F;   // SI, Ctrl-O
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
// The longest escape sequence kept, counted from its first ESC.
constexpr std::size_t kMaxSequence = 64;

constexpr Key kOther{0, KeyName::Other};
constexpr Key kAlt{0, KeyName::Alt};

// --- Reading steps ---------------------------------------------------------

enum class Outcome {
  Whole,       // a whole key of `length` bytes
  Dropped,     // `length` bytes that make no key
  Overlong,    // `length` bytes of a sequence grown too long: dropped, rest skipped
  Unfinished,  // the bytes so far begin a key that has not ended yet
  PasteStart,  // `length` bytes of the marker before a paste
  PasteEnd,    // `length` bytes of the marker after it
};

struct Step {
  Outcome outcome = Outcome::Unfinished;
  std::size_t length = 0;
  Key key{};
  char32_t typed = 0;  // a typed character (UTF-8 input): the decoder finds its keys
};

Step whole(std::size_t length, Key key) { return Step{Outcome::Whole, length, key}; }
Step unfinished() { return Step{}; }

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// --- Characters --------------------------------------------------------------

// A byte typed as itself: a CP437 character or a control key.
Key byte_key(std::uint8_t b) {
  if (b == 0 || b == kShiftOut || b == kShiftIn) return kOther;
  if (b == 0x7F || b == 0x08) return Key{8, KeyName::Character};  // Backspace
  return Key{b, KeyName::Character};
}

struct Utf8 {
  Outcome outcome = Outcome::Unfinished;  // Whole, Dropped or Unfinished
  std::size_t length = 0;
  char32_t cp = 0;
};

// One UTF-8 character at the front of `s`, whose first byte is 0x80 or more.
// Only shortest forms of scalar values are whole; a broken one is Dropped up
// to the byte that breaks it.
Utf8 read_utf8(std::string_view s) {
  const std::uint8_t lead = byte_at(s, 0);
  std::size_t count = 0;  // continuation bytes
  char32_t cp = 0;
  std::uint8_t low = 0x80;  // the range of the first continuation byte
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 2;
    cp = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 3;
    cp = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return Utf8{Outcome::Dropped, 1, 0};
  }
  for (std::size_t i = 1; i <= count; ++i) {
    if (i >= s.size()) return Utf8{};
    const std::uint8_t b = byte_at(s, i);
    if (b < low || b > high) return Utf8{Outcome::Dropped, i, 0};
    low = 0x80;
    high = 0xBF;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return Utf8{Outcome::Whole, count + 1, cp};
}

// --- Sequences ---------------------------------------------------------------

struct NumberedKey {
  int number;
  KeyName name;
};

// ESC [ n ~ : the editing keys and F1-F12 by their number.
constexpr std::array<NumberedKey, 20> kTildeKeys = {{
    {1, KeyName::Home},    {2, KeyName::Insert}, {3, KeyName::Delete}, {4, KeyName::End},
    {5, KeyName::PageUp},  {6, KeyName::PageDown}, {7, KeyName::Home}, {8, KeyName::End},
    {11, KeyName::F1},     {12, KeyName::F2},    {13, KeyName::F3},    {14, KeyName::F4},
    {15, KeyName::F5},     {17, KeyName::F6},    {18, KeyName::F7},    {19, KeyName::F8},
    {20, KeyName::F9},     {21, KeyName::F10},   {23, KeyName::F11},   {24, KeyName::F12},
}};

struct LetteredKey {
  char final_byte;
  KeyName name;
};

// ESC [ x and ESC O x: the cursor keys by their final byte, whatever the
// parameters (ESC [ 1 ; 5 A is Ctrl+Up, still Up). Lower case a-d are rxvt's
// shifted and controlled arrows.
constexpr std::array<LetteredKey, 15> kLetterKeys = {{
    {'A', KeyName::Up},   {'B', KeyName::Down},  {'C', KeyName::Right}, {'D', KeyName::Left},
    {'H', KeyName::Home}, {'F', KeyName::End},   {'E', KeyName::Begin}, {'a', KeyName::Up},
    {'b', KeyName::Down}, {'c', KeyName::Right}, {'d', KeyName::Left},  {'P', KeyName::F1},
    {'Q', KeyName::F2},   {'R', KeyName::F3},    {'S', KeyName::F4},
}};

// ESC [ [ A to ESC [ [ E: the Linux console's F1-F5.
constexpr std::array<KeyName, 5> kLinuxFunctionKeys = {KeyName::F1, KeyName::F2, KeyName::F3, KeyName::F4,
                                                       KeyName::F5};

// ESC O x from a keypad in application mode: its characters.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyXM";
constexpr std::string_view kKeypadCharacters = "*+,-./0123456789=\r";

// The number before the first separator of a parameter list, if any
// (large numbers stop growing: no key has one).
std::optional<int> first_parameter(std::string_view body) {
  std::optional<int> number;
  for (char c : body) {
    if (c < '0' || c > '9') break;
    number = std::min(number.value_or(0) * 10 + (c - '0'), 100'000);
  }
  return number;
}

bool all_digits(std::string_view body) {
  return !body.empty() && std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// rxvt ends the numbered keys with ^ (Ctrl), @ (Ctrl+Shift) and $ (Shift)
// as well as ~. $ is an intermediate byte by the grammar, so it ends a
// sequence only after plain digits (ESC [ 3 $ is Shift+Delete).
bool ends_numbered_key(std::uint8_t b) { return b == '~' || b == '^' || b == '@' || b == '$'; }

// The key a finished sequence names. `body` is its parameter and
// intermediate bytes; `ss3` whether it began ESC O.
Key sequence_key(std::string_view body, std::uint8_t final_byte, bool ss3) {
  // A private marker (< = > ?) first or an intermediate byte: a report or
  // mode answer, not a key press.
  if (!body.empty() && byte_at(body, 0) >= 0x3C) return kOther;
  if (std::any_of(body.begin(), body.end(), [](char c) { return c < 0x30; })) return kOther;
  const std::optional<int> number = first_parameter(body);
  if (ss3) {
    if (auto at = kKeypadFinals.find(static_cast<char>(final_byte)); at != std::string_view::npos) {
      return Key{static_cast<std::uint8_t>(kKeypadCharacters[at]), KeyName::Character};
    }
  } else if (ends_numbered_key(final_byte)) {
    for (const NumberedKey& k : kTildeKeys) {
      if (number == k.number) return Key{0, k.name};
    }
    return kOther;
  }
  // CSI 1;m P-S are F1-F4 with modifiers; other numbers there are not keys.
  const bool function_letter = final_byte >= 'P' && final_byte <= 'S';
  if (!ss3 && function_letter && number && *number != 1) return kOther;
  for (const LetteredKey& k : kLetterKeys) {
    if (static_cast<std::uint8_t>(k.final_byte) == final_byte) return Key{0, k.name};
  }
  return kOther;
}

// A control sequence whose parameter bytes start at s[from] (s starts at the
// key's first ESC): parameter and intermediate bytes, then the final byte.
Step read_sequence(std::string_view s, std::size_t from, bool ss3) {
  for (std::size_t i = from;; ++i) {
    if (i >= kMaxSequence) return Step{Outcome::Overlong, i, {}};
    if (i >= s.size()) return unfinished();
    const std::uint8_t b = byte_at(s, i);
    const std::string_view body = s.substr(from, i - from);
    if (!ss3 && b == '~' && body == "200") return Step{Outcome::PasteStart, i + 1, {}};
    if (!ss3 && b == '~' && body == "201") return Step{Outcome::PasteEnd, i + 1, {}};
    if (is_final_byte(b) || (b == '$' && !ss3 && all_digits(body))) return whole(i + 1, sequence_key(body, b, ss3));
    if (!is_parameter_byte(b) && !is_intermediate_byte(b)) return whole(i, kOther);  // broken off before b
  }
}

// ESC [ with its parameters at s[from].
Step read_csi(std::string_view s, std::size_t from) {
  if (from < s.size() && s[from] == '[') {  // the Linux console's F1-F5
    if (from + 1 >= s.size()) return unfinished();
    const std::uint8_t b = byte_at(s, from + 1);
    if (!is_final_byte(b)) return whole(from + 1, kOther);
    if (b >= 'A' && b <= 'E') return whole(from + 2, Key{0, kLinuxFunctionKeys[static_cast<std::size_t>(b - 'A')]});
    return whole(from + 2, kOther);
  }
  return read_sequence(s, from, false);
}

// ESC ESC: Alt plus Escape, or Alt plus the key sequence the second ESC starts.
Step read_alt_escape(std::string_view s) {
  if (s.size() < 3) return unfinished();
  const std::uint8_t third = byte_at(s, 2);
  if (third != '[' && third != 'O') return whole(2, kAlt);
  Step step = third == '[' ? read_csi(s, 3) : read_sequence(s, 3, true);
  if (step.outcome == Outcome::Whole && step.key != kOther) step.key = kAlt;
  return step;
}

// A key that starts with ESC.
Step read_escape(std::string_view s, Charset encoding) {
  if (s.size() < 2) return unfinished();
  const std::uint8_t second = byte_at(s, 1);
  if (second == '[') return read_csi(s, 2);
  if (second == 'O') return read_sequence(s, 2, true);
  if (second == kEsc) return read_alt_escape(s);
  if (encoding == Charset::Cp437 || second < 0x80) return whole(2, kAlt);
  const Utf8 c = read_utf8(s.substr(1));
  switch (c.outcome) {
    case Outcome::Whole: return whole(1 + c.length, kAlt);
    case Outcome::Unfinished: return unfinished();
    default: return whole(1 + c.length, kOther);  // ESC and broken UTF-8: used up
  }
}

// The key at the front of `s` (not empty).
Step read_key(std::string_view s, Charset encoding) {
  const std::uint8_t b = byte_at(s, 0);
  if (b == kEsc) return read_escape(s, encoding);
  if (encoding == Charset::Cp437) return whole(1, byte_key(b));
  if (b < 0x80) {
    Step step = whole(1, byte_key(b));
    if (b >= 0x20 && b < 0x7F) step.typed = b;  // a letter a combining mark may join
    return step;
  }
  const Utf8 c = read_utf8(s);
  if (c.outcome == Outcome::Whole) return Step{Outcome::Whole, c.length, {}, c.cp};
  return Step{c.outcome, c.length, {}};
}

}  // namespace

// --- The decoder -------------------------------------------------------------

void KeyDecoder::feed(std::string_view bytes, Micros now) {
  if (bytes.empty()) return;
  if (pasting_ && now - last_byte_ >= kPasteGap) pasting_ = false;  // its end lost
  last_byte_ = now;
  held_ += bytes;
  decode();
  // Whatever is still held ends with these bytes: it last grew now.
  held_since_ = now;
}

void KeyDecoder::decode() {
  const std::string_view all = held_;
  std::size_t used = 0;
  while (used < all.size()) {
    const std::string_view rest = all.substr(used);
    if (skipping_) {
      const std::uint8_t b = byte_at(rest, 0);
      if (is_parameter_byte(b) || is_intermediate_byte(b)) {
        ++used;
        continue;
      }
      skipping_ = false;
      if (is_final_byte(b)) ++used;  // the overlong sequence's own end
      continue;
    }
    const std::uint8_t first = byte_at(rest, 0);
    const bool after_cr = std::exchange(after_cr_, false);
    if (after_cr && (first == 0 || first == kLf)) {
      ++used;  // the rest of the Enter
      continue;
    }
    if (pasting_ && (first == kCr || first == kLf)) {
      push_key(Key{' ', KeyName::Character});  // a line end pasted
      after_cr_ = first == kCr;
      ++used;
      continue;
    }
    const Step step = read_key(rest, encoding_);
    if (step.outcome == Outcome::Unfinished) {
      after_cr_ = after_cr;
      break;
    }
    if (step.outcome == Outcome::Whole) {
      if (step.typed != 0) {
        type(step.typed);
      } else {
        push_key(step.key);
      }
    }
    if (step.outcome == Outcome::Overlong) skipping_ = true;
    if (step.outcome == Outcome::PasteStart) pasting_ = true;
    if (step.outcome == Outcome::PasteEnd) pasting_ = false;
    after_cr_ = first == kCr;
    used += step.length;
  }
  held_.erase(0, used);
}

void KeyDecoder::expire(Micros now) {
  const std::optional<Micros> due = deadline();
  if (!due || now < *due) return;
  skipping_ = false;
  if (held_.empty()) return;
  if (held_ == "\x1b") {
    push_key(Key{0, KeyName::Escape});
  } else if (held_ == "\x1b\x1b") {
    push_key(kAlt);  // Alt plus Escape
  } else if (byte_at(held_, 0) == kEsc) {
    push_key(kOther);  // an unfinished sequence, used up
  }
  // else a partial UTF-8 character: dropped
  held_.clear();
}

std::optional<Micros> KeyDecoder::deadline() const {
  if (held_.empty() && !skipping_) return std::nullopt;
  return held_since_ + kEscapeTimeout;
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  ++taken_;
  return key;
}

// --- Typed characters --------------------------------------------------------

void KeyDecoder::push_key(Key key) {
  typed_.reset();
  keys_.push_back(key);
}

void KeyDecoder::type(char32_t cp) {
  namespace closest = closest_cp437;
  switch (closest::role(cp)) {
    case closest::Role::Control:
      push_key(kOther);
      return;
    case closest::Role::Invisible:
      return;
    case closest::Role::Joiner:
      // Joins two emoji into one; a letter with a form of its own stays apart.
      if (typed_ && typed_->stored == std::string(1, static_cast<char>(closest::kPlaceholder))) {
        typed_->joining = true;
      }
      return;
    case closest::Role::Mark:
      if (typed_) {
        typed_->joined = closest::join(typed_->joined, cp);
        store_form(closest::form(typed_->joined, typed_->before));
        return;
      }
      break;  // a mark with nothing before it to join: a character of its own
    case closest::Role::Letter:
      if (typed_ && typed_->joining) {
        typed_->joining = false;
        return;
      }
      if (typed_ && typed_->open_flag && closest::is_regional_indicator(cp)) {
        typed_->open_flag = false;
        return;
      }
      break;
  }
  const char32_t before = typed_ ? typed_->joined : 0;
  typed_ = Typed{};
  typed_->joined = cp;
  typed_->before = before;
  typed_->open_flag = closest::is_regional_indicator(cp);
  typed_->first = taken_ + keys_.size();
  store_form(closest::form(cp, before));
}

void KeyDecoder::store_form(const std::string& stored) {
  Typed& t = *typed_;
  if (stored == t.stored) return;
  // The keys of the old form still queued are taken back; those already
  // taken (and shown) are rubbed out with Backspace.
  const std::uint64_t queued_from = std::max(t.first, taken_);
  const std::uint64_t end = t.first + t.stored.size();
  for (std::uint64_t i = queued_from; i < end; ++i) keys_.pop_back();
  for (std::uint64_t i = t.first; i < queued_from; ++i) keys_.push_back(Key{8, KeyName::Character});
  t.first = taken_ + keys_.size();
  t.stored = stored;
  for (char c : stored) keys_.push_back(Key{static_cast<std::uint8_t>(c), KeyName::Character});
}

}  // namespace console
