// The telnet codec (see telnet.h).
#include "telnet.h"

namespace console::telnet {

Decoded Decoder::feed(std::string_view bytes) {
  Decoded out;
  for (const char ch : bytes) {
    const auto byte = static_cast<std::uint8_t>(ch);
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Iac;
        } else if (after_cr_ && (byte == 0 || byte == '\n')) {
          after_cr_ = false;
        } else {
          after_cr_ = byte == '\r';
          out.data += ch;
        }
        break;
      case State::Iac:
        command(byte, out);
        break;
      case State::Option:
        option(byte, out);
        state_ = State::Data;
        break;
      case State::Sub:
        if (byte == kIac) {
          state_ = State::SubIac;
        } else if (sub_.size() < kMaxSubnegotiation) {
          sub_ += ch;
        } else {
          sub_overflow_ = true;
        }
        break;
      case State::SubIac:
        if (byte == kIac) {  // a doubled 0xFF inside the subnegotiation
          state_ = State::Sub;
          if (sub_.size() < kMaxSubnegotiation) sub_ += ch;
          else sub_overflow_ = true;
        } else {
          // IAC SE ends it; any other command ends it too, unfinished,
          // and is read as the command it is.
          if (byte == kSe) end_subnegotiation(out);
          sub_.clear();
          sub_overflow_ = false;
          if (byte == kSe) state_ = State::Data;
          else command(byte, out);
        }
        break;
    }
  }
  return out;
}

void Decoder::command(std::uint8_t byte, Decoded& out) {
  switch (byte) {
    case kIac:  // a doubled 0xFF: one data byte
      after_cr_ = false;
      out.data += static_cast<char>(kIac);
      state_ = State::Data;
      break;
    case kWill: case kWont: case kDo: case kDont:
      verb_ = byte;
      state_ = State::Option;
      break;
    case kSb:
      sub_.clear();
      sub_overflow_ = false;
      state_ = State::Sub;
      break;
    default:  // NOP, data mark, break, interrupt, abort output, are you there, erase, go ahead
      state_ = State::Data;
      break;
  }
}

void Decoder::option(std::uint8_t byte, Decoded& out) {
  if (byte == kNaws && verb_ == kWill) out.naws = NawsAnswer::Will;
  if (byte == kNaws && verb_ == kWont) out.naws = NawsAnswer::Wont;
  if (byte == kTimingMark && verb_ == kDo) {
    out.replies += static_cast<char>(kIac);
    out.replies += static_cast<char>(kWill);
    out.replies += static_cast<char>(kTimingMark);
  }
}

// NAWS: the option, then width and height as two bytes each, high first.
// A zero is a size the client does not know, and is no report.
void Decoder::end_subnegotiation(Decoded& out) {
  if (sub_overflow_ || sub_.size() != 5 || static_cast<std::uint8_t>(sub_[0]) != kNaws) return;
  auto at = [this](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(sub_[i])); };
  const WindowSize size{at(1) * 256 + at(2), at(3) * 256 + at(4)};
  if (size.columns > 0 && size.rows > 0) out.size = size;
}

std::string escape(std::string_view data) {
  std::string out;
  out.reserve(data.size());
  for (const char ch : data) {
    out += ch;
    if (static_cast<std::uint8_t>(ch) == kIac) out += ch;
  }
  return out;
}

std::string request_window_size() {
  return {static_cast<char>(kIac), static_cast<char>(kDo), static_cast<char>(kNaws)};
}

}  // namespace console::telnet
