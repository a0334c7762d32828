// The position menu and the ten questionnaires, one constant record each.
#pragma once

#include <span>
#include <string_view>

#include "appgen/application_file.h"

namespace appgen {

// Where one answer is typed and the label it is written under.
struct Entry {
  std::string_view label;
  int row;
  int column;
};

struct Questionnaire {
  int number;                    // menu number, 1 to 10
  std::string_view menu_item;    // the menu line
  std::string_view code;         // becomes the PositionCode
  std::string_view title_line;   // written to the application file
  std::string_view section_heading;
  std::string_view screen_header;
  // The lines shown from row 3 down; an open question is followed by its
  // "  »" row, on which the answer is typed.
  std::span<const std::string_view> questions;
  std::span<const Entry> entries;  // in the order they are taken
};

// The ten positions in menu order.
std::span<const Questionnaire> questionnaires();

// Reveals the menu and reads a number until it is one from 1 to 10, then
// runs that position's questionnaire.
void choose_position(ProgramState& state);

// Sets the PositionCode, writes the title line and section heading, reveals
// the questions and takes every entry.
void run_questionnaire(ProgramState& state, const Questionnaire& q);

}  // namespace appgen
