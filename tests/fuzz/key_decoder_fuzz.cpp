// Fuzzes the key decoder: random bytes in random chunks at random times,
// with expire() between some of them, checking what must hold of any input:
// - a key has a character code exactly when it is a Character key, and
//   that code is never ESC, SO or SI (bytes that change what a terminal
//   does with the text after them);
// - no more than four keys come out for each byte that went in (a typed
//   character's CP437 form has at most four letters, and a combining mark
//   that changes the form of a letter already taken rubs that out first);
// - a held key's deadline is the timeout after the last feed, and once
//   expire() has passed it nothing is held any more;
// - the split into chunks never matters: the chunks fed at one instant,
//   each read as it comes, give the text (Backspace taking back the key
//   before it) of the whole input fed at once, and the same keys when no
//   combining mark came in;
// - input without ESC in CP437 is one key per byte but for the NUL or LF
//   right after a CR, which is that Enter's, and in CP437 there are no more
//   Escape keys than ESC bytes;
// - after everything has timed out the decoder is clean: ESC [ A z gives
//   exactly Up and z.
//
// Input layout: one byte of settings (bit 0: CP437 input), then chunks, each
// a length byte (low 5 bits), a timing byte (the gap before it in 0.5 ms
// steps; bit 0 of it: call expire() before feeding) and the chunk's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"

namespace {

using console::Charset;
using console::Key;
using console::KeyDecoder;
using console::KeyName;
using console::Micros;

constexpr Micros kLongAfter = 1'000'000'000;

void check(bool ok) {
  if (!ok) std::abort();
}

void drain(KeyDecoder& decoder, std::vector<Key>& keys) {
  while (auto k = decoder.next()) {
    check((k->name == KeyName::Character) == (k->code != 0));
    check(k->code != 0x1B && k->code != 0x0E && k->code != 0x0F);
    keys.push_back(*k);
  }
}

// What the keys leave on a line: a character key adds its code, Backspace
// takes back what came last, any other key adds its name.
std::vector<int> edited(const std::vector<Key>& keys) {
  std::vector<int> line;
  for (const Key& k : keys) {
    if (k == Key{8, KeyName::Character}) {
      if (!line.empty()) line.pop_back();
    } else {
      line.push_back(k.name == KeyName::Character ? k.code : 0x100 + static_cast<int>(k.name));
    }
  }
  return line;
}

struct Chunk {
  std::string_view bytes;
  Micros gap;
  bool expire_first;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Charset encoding = (data[0] & 1) != 0 ? Charset::Cp437 : Charset::Utf8;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::vector<Chunk> chunks;
  std::string all;
  for (std::size_t at = 1; at + 2 <= size;) {
    const std::size_t length = data[at] & 0x1Fu;
    const std::uint8_t timing = data[at + 1];
    at += 2;
    const std::string_view bytes = input.substr(at, length);
    at += bytes.size();
    chunks.push_back(Chunk{bytes, static_cast<Micros>(timing) * 500, (timing & 1) != 0});
    all += bytes;
  }

  // The timed run.
  KeyDecoder timed(encoding);
  std::vector<Key> timed_keys;
  Micros now = 0;
  for (const Chunk& c : chunks) {
    now += c.gap;
    if (c.expire_first) {
      timed.expire(now);
      if (auto due = timed.deadline()) check(*due > now);
    }
    timed.feed(c.bytes, now);
    if (auto due = timed.deadline()) check(*due == now + KeyDecoder::kEscapeTimeout || c.bytes.empty());
    drain(timed, timed_keys);
  }
  now += KeyDecoder::kEscapeTimeout;
  timed.expire(now);
  check(!timed.deadline());
  drain(timed, timed_keys);
  check(timed_keys.size() <= 4 * all.size());

  // Recovery: a clean state after everything has timed out.
  timed.feed("\x1b[Az", now + 1);
  std::vector<Key> after;
  drain(timed, after);
  check(after.size() == 2 && after[0] == Key{0, KeyName::Up} && after[1] == Key{'z', KeyName::Character});

  // The split never matters.
  KeyDecoder whole(encoding);
  whole.feed(all, 0);
  whole.expire(kLongAfter);
  std::vector<Key> whole_keys;
  drain(whole, whole_keys);
  KeyDecoder chunked(encoding);
  std::vector<Key> chunked_keys;
  for (const Chunk& c : chunks) {
    chunked.feed(c.bytes, 0);
    drain(chunked, chunked_keys);
  }
  chunked.expire(kLongAfter);
  drain(chunked, chunked_keys);
  check(edited(chunked_keys) == edited(whole_keys));
  const bool backspaced = std::count(chunked_keys.begin(), chunked_keys.end(), Key{8, KeyName::Character}) !=
                          std::count(whole_keys.begin(), whole_keys.end(), Key{8, KeyName::Character});
  check(backspaced || chunked_keys == whole_keys);
  check(whole_keys.size() <= 4 * all.size());

  if (encoding == Charset::Cp437) {
    const auto escapes = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\x1b'));
    std::size_t escape_keys = 0;
    for (const Key& k : timed_keys) escape_keys += (k.name == KeyName::Escape) ? 1 : 0;
    check(escape_keys <= escapes);
    std::size_t enter_rests = 0;  // CR NUL, CR LF: one Enter each
    for (std::size_t i = 1; i < all.size(); ++i)
      enter_rests += all[i - 1] == '\r' && (all[i] == '\0' || all[i] == '\n') ? 1 : 0;
    const std::size_t keys = all.size() - enter_rests;
    if (escapes == 0) check(timed_keys.size() == keys && whole_keys.size() == keys);
  }
  return 0;
}
