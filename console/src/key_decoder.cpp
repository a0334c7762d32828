// Placeholder: bytes as plain keys until the decoder lands.
#include "console/key_decoder.h"

namespace console {
void KeyDecoder::feed(std::string_view bytes, Micros now) {
  held_since_ = now;
  held_ += bytes;
  decode();
}
void KeyDecoder::expire(Micros) {}
std::optional<Micros> KeyDecoder::deadline() const { return std::nullopt; }
std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}
void KeyDecoder::decode() {
  for (char c : held_) {
    auto b = static_cast<std::uint8_t>(c);
    if (b == 127) b = 8;
    keys_.push_back(Key{b, KeyName::Character});
  }
  held_.clear();
}
}  // namespace console
