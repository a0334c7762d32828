// What every appgen form with answer fields shares: the five-frame colour
// reveal of its static text, and the entry of one labelled answer.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "appgen/application_file.h"
#include "console/console.h"

namespace appgen {

// One row of a form's label block: the text stands at column 1 of `row`.
struct LabelRow {
  int row;
  std::string_view text;
};

// A text on a row of its own below the label block, in its own colour.
struct Prompt {
  int row;
  std::string_view text;
  console::Colour colour;
};

// Every answer is at most this long.
inline constexpr std::size_t kAnswerLimit = 77;

// The frame colours of the reveals: dark grey, grey and white, then a light
// colour and its dark twin, in which the labels stay.
inline constexpr std::array<console::Colour, 5> kRedFrames = {
    console::colour::dark_grey, console::colour::grey, console::colour::white, console::colour::light_red,
    console::colour::red};
inline constexpr std::array<console::Colour, 5> kBlueFrames = {
    console::colour::dark_grey, console::colour::grey, console::colour::white, console::colour::light_blue,
    console::colour::blue};

// Five frames, each a cleared screen with the header on row 1 in its colour,
// the label block in that frame's colour and the prompt, then 105 ms. The
// labels stay in the fifth colour; keys pressed meanwhile stay queued.
void reveal_form(std::string_view header, console::Colour header_colour,
                 const std::array<console::Colour, 5>& frame_colours, std::span<const LabelRow> label_block,
                 const std::optional<Prompt>& prompt = std::nullopt);

// Takes one answer at `row`, `column` and appends its entry line to the
// application file: a line end, "  »  ", the label, ":  ", the answer; the
// file is on disk with it before the next key is read. Returns the answer.
std::string labelled_entry(ApplicationFile& file, std::string_view label, int row, int column);

}  // namespace appgen
