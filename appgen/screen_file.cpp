// The screen files appgen shows: the intro and the closing screen.
#include "appgen/screen_file.h"

#include <array>
#include <optional>
#include <string>

#include "appgen/sauce_record.h"
#include "console/console.h"
#include "console/durable_file.h"

namespace appgen {
namespace {

constexpr char kEndOfText = '\x1A';

// The file's text as it goes to the standard output, chunk by chunk: CR
// bytes dropped, everything from the first end-of-text mark on dropped. LF
// goes as it is; write_stdout puts the CR before it.
void copy_text(console::ReadFile& file) {
  std::array<char, 4096> chunk{};
  std::string text;
  for (;;) {
    // A file without end (a device, a pipe that never closes) still ends
    // with the program when it is stopped.
    console::end_if_stopped();
    const std::size_t n = file.read(chunk.data(), chunk.size());
    if (n == 0) return;
    text.clear();
    bool ended = false;
    for (std::size_t i = 0; i < n && !ended; ++i) {
      if (chunk[i] == kEndOfText) {
        ended = true;
      } else if (chunk[i] != '\r') {
        text += chunk[i];
      }
    }
    if (!text.empty()) console::write_stdout(text);
    if (ended) return;
  }
}

// Whether the file's SAUCE record says the art was drawn with iCE colours.
bool drawn_with_ice_colours(const console::ReadFile& file) {
  const std::optional<SauceRecord> record = read_sauce_record(file.last_bytes(kSauceRecordSize));
  return record && wants_ice_colours(*record);
}

}  // namespace

// Art drawn with iCE colours is shown with them until its key is pressed;
// the forms that follow are drawn without.
void show_ansi_file(std::string_view name) {
  console::ReadFile file{std::string(name)};
  const bool ice_colours = file.is_open() && drawn_with_ice_colours(file);
  if (ice_colours) console::set_stdout_ice_colours(true);
  if (file.is_open()) copy_text(file);
  console::read_key();
  if (ice_colours) console::set_stdout_ice_colours(false);
}

}  // namespace appgen
