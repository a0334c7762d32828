// Reading a SAUCE record. The record's layout, by byte offset: "SAUCE" 0,
// version "00" 5, title 7, author 42, group 62, date 82, file size 90 (four
// bytes), data type 94, file type 95, four type-dependent numbers 96-103,
// comment lines 104, flags 105, font name 106-127.
#include "appgen/sauce_record.h"

namespace appgen {
namespace {

constexpr std::string_view kIdentifier = "SAUCE00";
constexpr std::size_t kDataType = 94;
constexpr std::size_t kFileType = 95;
constexpr std::size_t kFlags = 105;

constexpr std::uint8_t kCharacter = 1;
constexpr std::uint8_t kBinaryText = 5;
constexpr std::uint8_t kAnsiMation = 2;  // the last Character type with ANSiFlags
constexpr std::uint8_t kNonBlinkMode = 0x01;

std::uint8_t byte_at(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}

}  // namespace

std::optional<SauceRecord> read_sauce_record(std::string_view file_end) {
  if (file_end.size() < kSauceRecordSize) return std::nullopt;
  const std::string_view record = file_end.substr(file_end.size() - kSauceRecordSize);
  if (!record.starts_with(kIdentifier)) return std::nullopt;
  return SauceRecord{byte_at(record, kDataType), byte_at(record, kFileType), byte_at(record, kFlags)};
}

bool wants_ice_colours(const SauceRecord& record) {
  const bool has_ansi_flags = record.data_type == kBinaryText ||
                              (record.data_type == kCharacter && record.file_type <= kAnsiMation);
  return has_ansi_flags && (record.flags & kNonBlinkMode) != 0;
}

}  // namespace appgen
