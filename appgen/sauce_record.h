// The SAUCE record: the 128-byte description that ANSI art carries at the
// very end of its file, behind the end-of-text mark 0x1A and an optional
// block of comment lines ("COMNT" and 64 bytes a line). appgen reads one
// thing from it: whether the art was drawn with iCE colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace appgen {

inline constexpr std::size_t kSauceRecordSize = 128;

// The fields of a record that say how its text is shown.
struct SauceRecord {
  std::uint8_t data_type = 0;  // 1 Character, 5 BinaryText, others not text
  std::uint8_t file_type = 0;  // Character: 0 ASCII, 1 ANSi, 2 ANSiMation, 3 RIP ...
  std::uint8_t flags = 0;      // TFlags
};

// The record that the bytes end with: their last 128 bytes, when those are
// a version 00 record ("SAUCE00"); nothing otherwise (fewer bytes, another
// identifier or version).
std::optional<SauceRecord> read_sauce_record(std::string_view file_end);

// Whether the art asks for iCE colours, the blink bit of each cell shown as
// a bright background: bit 0 of the ANSiFlags, which Character records of
// ASCII, ANSi and ANSiMation text and BinaryText records carry. Other types
// have no such flag.
bool wants_ice_colours(const SauceRecord& record);

}  // namespace appgen
