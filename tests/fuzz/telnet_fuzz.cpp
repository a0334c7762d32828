// Fuzzes the door's telnet decoder: random bytes in random chunks, checking
// what must hold of any stream:
// - the split into chunks never matters: the data, replies and size are
//   those of the whole stream fed at once;
// - no more data comes out than went in, and a stream without IAC is its
//   own data but for the NUL or LF after a CR;
// - the only reply is IAC WILL TIMING-MARK, one per IAC DO TIMING-MARK;
// - a reported size is never zero;
// - after IAC SE and a marker the decoder is clean: the marker comes through.
//
// Input layout: chunks, each a length byte (low 6 bits) and the chunk's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "telnet.h"

namespace {

using console::telnet::Decoded;
using console::telnet::Decoder;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string stream;
  Decoder chunked;
  Decoded pieces;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t length = static_cast<std::uint8_t>(all[at]) & 0x3f;
    const std::string_view chunk = all.substr(at + 1, length);
    at += 1 + length;
    stream += chunk;
    const Decoded d = chunked.feed(chunk);
    pieces.data += d.data;
    pieces.replies += d.replies;
    if (d.size) pieces.size = d.size;
  }
  Decoder whole_decoder;
  const Decoded whole = whole_decoder.feed(stream);
  check(whole.data == pieces.data);
  check(whole.replies == pieces.replies);
  check(whole.size == pieces.size);
  check(whole.data.size() <= stream.size());
  if (whole.size) check(whole.size->columns > 0 && whole.size->rows > 0);
  const std::string tm = "\xff\xfb\x06";
  for (std::size_t i = 0; i < whole.replies.size(); i += tm.size()) check(whole.replies.compare(i, tm.size(), tm) == 0);
  if (stream.find('\xff') == std::string::npos) {
    std::string expected;
    bool after_cr = false;
    for (const char ch : stream) {
      if (after_cr && (ch == '\0' || ch == '\n')) {
        after_cr = false;
        continue;
      }
      after_cr = ch == '\r';
      expected += ch;
    }
    check(whole.data == expected);
  }
  // IAC SE ends any subnegotiation; an IAC NOP ends a command in progress.
  const Decoded after = whole_decoder.feed("\xff\xf0\xff\xf1" "mark");
  check(after.data.ends_with("mark"));
  return 0;
}
