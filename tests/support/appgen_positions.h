// The ten positions as the application file and the screen show them, and
// the whole file an application should leave, written out here
// independently of the program's own tables.
#pragma once

#include <string>
#include <vector>

#include "appgen_texts.h"

namespace appgen_test {

// One position as the file and the screen show it.
struct EntryText {
  // expected_file() inserts this without passing it through crlf(), so a line end inside it must
  // be spelled CR LF here.
  const char* file_label;  // as stored: LF already CR LF
  // Where the answer stands on the screen, counted from 1. For a question answered on its own row
  // the column is the question's length plus 3: "What program do you use:" has 24 characters, so
  // 27. An open answer stands on the row below its question, at column 5.
  int row;
  int column;
};
struct PositionText {
  // Must end in exactly one terminating key: the sweep cuts off the last character and puts
  // another terminator in its place, so "10\r" can become "10 ".
  const char* menu;
  // The finished application's file name ends in this and ".app".
  const char* code;
  const char* title_line;
  const char* section_heading;
  const char* screen_header;
  // One element per screen row. A row that holds only the marker of an open answer needs its own
  // element, or every later question would be expected one row too high.
  std::vector<const char*> questions;  // from row 3
  // One element per answer, in the order asked. expected_file() reads as many answers as there are
  // entries, so Application::answers must hold at least that many; its default of 6 fits the third
  // position.
  std::vector<EntryText> entries;
};

// These short macro names are undefined again at the end of the header, so files that include it
// do not see them.
#define OPEN "  \xAF"
#define TIME_Q "How much time do you have for this (hrs/wk):"
#define TIME_L "Time devotable (hrs/wk)"
#define STRENGTHS_Q "What are your strengths?"
#define WEAKNESSES_Q "What are your weaknesses?"
#define SOURCES_Q "Do you draw original art, or do you use sources?"
#define RATING_Q "Rate yourself from 1 to 10 (10=high):"

// Kept in menu order: number n is element n - 1. The sweep draws an index from 0 to 9, so ten
// elements are needed. In the title lines the blank after \xF0 matters: without it the A of
// "Applying" is a hex digit and would be taken into the escape.
inline const std::vector<PositionText> kPositions = {
    {"1\r", "ans", "-=\xF0 Applying as an ANSi artist \xF0=-", "ANSi ANSWERS:", "ANSi INFORMATION:",
     {"How many lines was your biggest picture:", "Can you do animated art (y/n):", "What program do you use:", TIME_Q,
      STRENGTHS_Q, OPEN, WEAKNESSES_Q, OPEN, SOURCES_Q, OPEN, RATING_Q},
     {{"Biggest Picture", 3, 43}, {"Animated art?", 4, 33}, {"Program used", 5, 27}, {TIME_L, 6, 47},
      {"Strengths:\r\n  ", 8, 5}, {"Weaknesses:\r\n  ", 10, 5}, {"Original art, or sources", 12, 5},
      {"Self rating", 13, 40}}},
    {"2\r", "vga", "-=\xF0 Applying as a VGA artist \xF0=-", "VGA ANSWERS:", "VGA INFORMATION:",
     {"What is your highest resolution:", "What is your VGA program:", TIME_Q, STRENGTHS_Q, OPEN, WEAKNESSES_Q, OPEN,
      SOURCES_Q, OPEN, RATING_Q},
     {{"Biggest Resolution", 3, 35}, {"Program used", 4, 28}, {TIME_L, 5, 47}, {"Strengths:\r\n  ", 7, 5},
      {"Weaknesses:\r\n  ", 9, 5}, {"Original art, or sources", 11, 5}, {"Self rating", 12, 40}}},
    {"3\r", "rip", "-=\xF0 Applying as a RiP artist \xF0=-", "RiP ANSWERS:", "RiP INFORMATION:",
     {"What is your RiP program:", TIME_Q, STRENGTHS_Q, OPEN, WEAKNESSES_Q, OPEN, SOURCES_Q, OPEN, RATING_Q},
     {{"Program used", 3, 28}, {TIME_L, 4, 47}, {"Strengths:\r\n  ", 6, 5}, {"Weaknesses:\r\n  ", 8, 5},
      {"Original art, or sources", 10, 5}, {"Self rating", 11, 40}}},
    {"4\r", "asc", "-=\xF0 Applying as a ASCii artist \xF0=-", "ASCii ANSWERS:", "ASCii INFORMATION:",
     {TIME_Q, STRENGTHS_Q, OPEN, WEAKNESSES_Q, OPEN, SOURCES_Q, OPEN, RATING_Q},
     {{TIME_L, 3, 47}, {"Strengths:\r\n  ", 5, 5}, {"Weaknesses:\r\n  ", 7, 5}, {"Original art, or sources", 9, 5},
      {"Self rating", 10, 40}}},
    {"5\r", "lit", "-=\xF0 Applying as a Lit writer \xF0=-", "LIT ANSWERS:", "LIT INFORMATION:",
     {"How long have you been writing:", "What size was your longest text:", TIME_Q, STRENGTHS_Q, OPEN, WEAKNESSES_Q,
      OPEN, RATING_Q},
     {{"Writing experience", 3, 34}, {"Longest text", 4, 35}, {TIME_L, 5, 47}, {"Strengths:\r\n  ", 7, 5},
      {"Weaknesses:\r\n  ", 9, 5}, {"Self rating", 10, 40}}},
    {"6\r", "pro", "-=\xF0 Applying as a Programmer \xF0=-", "PROGRAMMER ANSWERS:", "PROGRAMMING INFORMATION:",
     {"How long have you been programming:", "What languages do you use:", "How many loaders/viewers have you coded:",
      "What effects can you do (Graphics,Music...)?", OPEN, "Are you experienced in OOP programming (y/n):", TIME_Q,
      STRENGTHS_Q, OPEN, WEAKNESSES_Q, OPEN, RATING_Q},
     {{"Experience", 3, 38}, {"Languages used", 4, 29}, {"# of viewers/loaders coded", 5, 43},
      {"Effects codable", 7, 5}, {"Can do Object Oriented Programming", 8, 48}, {TIME_L, 9, 47},
      {"Strengths:\r\n  ", 11, 5}, {"Weaknesses:\r\n  ", 13, 5}, {"Self rating", 14, 40}}},
    {"7\r", "mus", "-=\xF0 Applying as a Musician \xF0=-", "MUSIC ANSWERS:", "MUSIC INFORMATION:",
     {"How long have you been a musician:", "What file formats can you do:", "What is your longest piece:", TIME_Q,
      STRENGTHS_Q, OPEN, WEAKNESSES_Q, OPEN, RATING_Q},
     {{"Music experience", 3, 37}, {"File formats", 4, 32}, {"Longest piece", 5, 30}, {TIME_L, 6, 47},
      {"Strengths:\r\n  ", 8, 5}, {"Weaknesses:\r\n  ", 10, 5}, {"Self rating", 11, 40}}},
    {"8\r", "cou", "-=\xF0 Applying as a courier \xF0=-", "COURIER ANSWERS:", "COURIER INFORMATION:",
     {"Do you pay or phreak for LD calls:", "How much can you spend on the phone bill:",
      "What are your other courier affils:", "Can you call out everyday (y/n):",
      "Can you call anywhere in the US (y/region?):", "Can you call overseas (y/n):",
      "Any board or area code request:", TIME_Q},
     {{"Pay or phreak", 3, 37}, {"Phone bill amount", 4, 44}, {"Other courier affils", 5, 38},
      {"Call out everyday?", 6, 35}, {"Call anywhere in US? Region?", 7, 47}, {"Call overseas?", 8, 31},
      {"Board or area code request", 9, 34}, {TIME_L, 10, 47}}},
    {"9\r", "dis", "-=\xF0 Applying as a Distro Site \xF0=-", "DISTRO ANSWERS:", "DISTRO INFORMATION:",
     {"What is the name of the board:", "What is/are the phone number(s):", "What is the NuP, if any:",
      "What is/are the node speed(s):", "How much HD space for the board:", "How long has the board been up:",
      "How many LD (out of state) users are there:", "What software is it run on:",
      "What are the board affiliations:"},
     {{"Name of board", 3, 33}, {"Phone number(s)", 4, 35}, {"New User Password", 5, 27}, {"Node speed(s)", 6, 33},
      {"HD space", 7, 35}, {"Time up", 8, 34}, {"# of LD users", 9, 46}, {"Software", 10, 30},
      {"Board affils", 11, 35}}},
    {"10\r", "pos", "-=\xF0 Applying for a Position \xF0=-", "POSITION ANSWERS:", "POSITION INFORMATION:",
     {"Position applying for:", "Experience in that position:"},
     {{"Position name", 3, 25}, {"Experience", 4, 31}}},
};

// The whole file for an application, built from the texts above.
inline std::string expected_file(const Application& a, const std::string& handle, const PositionText& p) {
  std::string file = "Application for VExL: \"Zandravel\"\r\n\r\nPERSONAL DATA:";
  file += "\r\n  \xAF     Present Handle:  " + crlf(handle);
  // Row 0 of the label table is the handle's, already written above, so answer i belongs to row i
  // + 1: 20 rows for 19 answers.
  for (std::size_t i = 0; i < a.personal.size(); ++i)
    file += "\r\n  \xAF  " + std::string(kPersonalRows[i + 1].file_label) + ":  " + crlf(a.personal[i]);
  file += "\r\n\r\n" + std::string(p.title_line) + "\r\n\r\n" + p.section_heading;
  // When a label holds a line end, the colon added here falls on the second line: "all" as
  // strengths gives "Strengths:", CR LF, then "  :  all".
  for (std::size_t i = 0; i < p.entries.size(); ++i)
    file += "\r\n  \xAF  " + std::string(p.entries[i].file_label) + ":  " + crlf(a.answers[i]);
  // Closes with one line end, and each statement line puts its own in front, which makes the blank
  // line under the heading. Nothing follows the last statement line, not even a line end.
  file += "\r\n\r\nPERSONAL STATEMENT:\r\n";
  for (const auto& line : a.statement) file += "\r\n\xAF " + crlf(line);
  return file;
}

#undef OPEN
#undef TIME_Q
#undef TIME_L
#undef STRENGTHS_Q
#undef WEAKNESSES_Q
#undef SOURCES_Q
#undef RATING_Q

}  // namespace appgen_test
