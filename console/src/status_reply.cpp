// The status display's answer (see status_reply.h).
#include "status_reply.h"

#include <utility>

namespace console::status_reply {

Decoded Decoder::feed(std::string_view bytes, bool hold_cut) {
  Decoded out;
  // The held part goes in front, so an answer split between feeds is searched as one string; if
  // awaiting has ended, it goes out as data.
  std::string got = std::exchange(held_, {});
  got += bytes;
  if (!awaited_) {
    out.data = std::move(got);
    return out;
  }
  const std::size_t start = got.find("\x1bP");
  // Bytes ending right after ESC P count as a possible answer, since the deciding byte may come in
  // the next feed.
  const bool answer = start != std::string::npos &&
                      (start + 2 == got.size() || got[start + 2] == '0' || got[start + 2] == '1');
  if (!answer) {
    if (hold_cut && !got.empty() && got.back() == '\x1b') {
      held_.assign(1, '\x1b');  // perhaps the answer's first byte
      got.pop_back();
    }
    out.data = std::move(got);
    return out;
  }
  out.data.assign(got, 0, start);
  const std::size_t end = got.find("\x1b\\", start);
  if (end == std::string::npos) {
    if (hold_cut && got.size() - start <= kMaxReply) held_ = got.substr(start);  // the rest is to come
    else out.data.append(got, start);
    return out;
  }
  const std::string text = got.substr(start + 2, end - start - 2);
  awaited_ = false;
  out.answered = true;
  // For 1$r2$~ the type is what remains after three characters in front and two behind, 2; a 0$r
  // reply leaves it unset though answered is true.
  if (text.starts_with("1$r") && text.ends_with("$~")) {
    const std::string type = text.substr(3, text.size() - 5);
    out.type = type == "1" || type == "2" ? type[0] - '0' : 0;
  }
  out.data.append(got, end + 2);
  return out;
}

std::string Decoder::release() { return std::exchange(held_, {}); }

}  // namespace console::status_reply
