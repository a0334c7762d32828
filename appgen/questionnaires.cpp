// The position menu and the questionnaire table.
#include "appgen/questionnaires.h"

#include <array>
#include <optional>
#include <vector>

#include "appgen/application_file.h"
#include "appgen/forms.h"
#include "console/console.h"

namespace appgen {
namespace {

// The row an open question's answer is typed on.
constexpr std::string_view kAnswerRow = "  \xAF";

// Labels that end in a line end and two blanks put the answer on the next
// line of the file.
constexpr std::string_view kStrengths = "Strengths:\n  ";
// The label's own line end comes before the separator that labelled_entry adds, so the file gets "
// »  Weaknesses:", then a new line of two blanks, ":  " and the answer. append turns that inner LF
// into CR LF like any other.
constexpr std::string_view kWeaknesses = "Weaknesses:\n  ";

// Eight of the ten questionnaires share this text. It is 44 characters long and its answers start
// at column 47 in each of their entry tables, so a change of its length means a new column in all
// eight.
constexpr std::string_view kTimeQuestion = "How much time do you have for this (hrs/wk):";
constexpr std::string_view kTimeLabel = "Time devotable (hrs/wk)";
constexpr std::string_view kStrengthsQuestion = "What are your strengths?";
constexpr std::string_view kWeaknessesQuestion = "What are your weaknesses?";
constexpr std::string_view kSourcesQuestion = "Do you draw original art, or do you use sources?";
constexpr std::string_view kSourcesLabel = "Original art, or sources";
// This is 37 characters long, which is why each kRatingLabel entry sits at column 40.
constexpr std::string_view kRatingQuestion = "Rate yourself from 1 to 10 (10=high):";
constexpr std::string_view kRatingLabel = "Self rating";

// 1 - ANSi artist
constexpr std::string_view kAnsiQuestions[] = {
    "How many lines was your biggest picture:",
    "Can you do animated art (y/n):",
    "What program do you use:",
    kTimeQuestion,
    kStrengthsQuestion, kAnswerRow,
    kWeaknessesQuestion, kAnswerRow,
    kSourcesQuestion, kAnswerRow,
    kRatingQuestion,
};
// Each entry is a file label, then the row and column where its answer is typed. Nothing ties
// these numbers to the question list, so they must be kept in step by hand. Questions fill the
// rows from 3 on, one array element each. An answer beside its question starts at the question's
// length plus 3: the first is 40 long, so column 43. An answer on a kAnswerRow starts at column 5,
// one blank after the mark.
constexpr Entry kAnsiEntries[] = {
    {"Biggest Picture", 3, 43}, {"Animated art?", 4, 33}, {"Program used", 5, 27}, {kTimeLabel, 6, 47},
    {kStrengths, 8, 5},         {kWeaknesses, 10, 5},     {kSourcesLabel, 12, 5},  {kRatingLabel, 13, 40},
};

// 2 - VGA artist
constexpr std::string_view kVgaQuestions[] = {
    "What is your highest resolution:",
    "What is your VGA program:",
    kTimeQuestion,
    kStrengthsQuestion, kAnswerRow,
    kWeaknessesQuestion, kAnswerRow,
    kSourcesQuestion, kAnswerRow,
    kRatingQuestion,
};
// The order here is the order in which the answers are asked and written to the file. kAnswerRow
// elements take a screen row too, so strengths, asked on row 6, are answered on row 7, and the
// next question stands on row 8.
constexpr Entry kVgaEntries[] = {
    {"Biggest Resolution", 3, 35}, {"Program used", 4, 28},  {kTimeLabel, 5, 47},   {kStrengths, 7, 5},
    {kWeaknesses, 9, 5},           {kSourcesLabel, 11, 5}, {kRatingLabel, 12, 40},
};

// 3 - RiP artist
constexpr std::string_view kRipQuestions[] = {
    "What is your RiP program:",
    kTimeQuestion,
    kStrengthsQuestion, kAnswerRow,
    kWeaknessesQuestion, kAnswerRow,
    kSourcesQuestion, kAnswerRow,
    kRatingQuestion,
};
constexpr Entry kRipEntries[] = {
    {"Program used", 3, 28}, {kTimeLabel, 4, 47},    {kStrengths, 6, 5},
    {kWeaknesses, 8, 5},     {kSourcesLabel, 10, 5}, {kRatingLabel, 11, 40},
};

// 4 - ASCii artist
constexpr std::string_view kAsciiQuestions[] = {
    kTimeQuestion,
    kStrengthsQuestion, kAnswerRow,
    kWeaknessesQuestion, kAnswerRow,
    kSourcesQuestion, kAnswerRow,
    kRatingQuestion,
};
// With no questions of its own before it, the shared block starts at row 3, so the same labels
// stand one row higher than in the RiP table.
constexpr Entry kAsciiEntries[] = {
    {kTimeLabel, 3, 47}, {kStrengths, 5, 5}, {kWeaknesses, 7, 5}, {kSourcesLabel, 9, 5}, {kRatingLabel, 10, 40},
};

// 5 - Lit writer
constexpr std::string_view kLitQuestions[] = {
    "How long have you been writing:",
    "What size was your longest text:",
    kTimeQuestion,
    kStrengthsQuestion, kAnswerRow,
    kWeaknessesQuestion, kAnswerRow,
    kRatingQuestion,
};
constexpr Entry kLitEntries[] = {
    {"Writing experience", 3, 34}, {"Longest text", 4, 35}, {kTimeLabel, 5, 47},
    {kStrengths, 7, 5},            {kWeaknesses, 9, 5},     {kRatingLabel, 10, 40},
};

// 6 - Programmer
constexpr std::string_view kProgrammerQuestions[] = {
    "How long have you been programming:",
    "What languages do you use:",
    "How many loaders/viewers have you coded:",
    "What effects can you do (Graphics,Music...)?", kAnswerRow,
    "Are you experienced in OOP programming (y/n):",
    kTimeQuestion,
    kStrengthsQuestion, kAnswerRow,
    kWeaknessesQuestion, kAnswerRow,
    kRatingQuestion,
};
// The effects question has a kAnswerRow of its own, which pushes everything after it down by one:
// question on row 6, answer on row 7, the OOP question on row 8. The twelve elements end on row
// 14.
constexpr Entry kProgrammerEntries[] = {
    {"Experience", 3, 38},
    {"Languages used", 4, 29},
    {"# of viewers/loaders coded", 5, 43},
    {"Effects codable", 7, 5},
    {"Can do Object Oriented Programming", 8, 48},
    {kTimeLabel, 9, 47},
    {kStrengths, 11, 5},
    {kWeaknesses, 13, 5},
    {kRatingLabel, 14, 40},
};

// 7 - Musician
constexpr std::string_view kMusicianQuestions[] = {
    "How long have you been a musician:",
    "What file formats can you do:",
    "What is your longest piece:",
    kTimeQuestion,
    kStrengthsQuestion, kAnswerRow,
    kWeaknessesQuestion, kAnswerRow,
    kRatingQuestion,
};
constexpr Entry kMusicianEntries[] = {
    {"Music experience", 3, 37}, {"File formats", 4, 32}, {"Longest piece", 5, 30}, {kTimeLabel, 6, 47},
    {kStrengths, 8, 5},          {kWeaknesses, 10, 5},    {kRatingLabel, 11, 40},
};

// 8 - Courier
constexpr std::string_view kCourierQuestions[] = {
    "Do you pay or phreak for LD calls:",
    "How much can you spend on the phone bill:",
    "What are your other courier affils:",
    "Can you call out everyday (y/n):",
    "Can you call anywhere in the US (y/region?):",
    "Can you call overseas (y/n):",
    "Any board or area code request:",
    kTimeQuestion,
};
// No kAnswerRow is used here, so entry i belongs to question i and stands on row 3 + i, from 3 to
// 10.
constexpr Entry kCourierEntries[] = {
    {"Pay or phreak", 3, 37},
    {"Phone bill amount", 4, 44},
    {"Other courier affils", 5, 38},
    {"Call out everyday?", 6, 35},
    {"Call anywhere in US? Region?", 7, 47},
    {"Call overseas?", 8, 31},
    {"Board or area code request", 9, 34},
    {kTimeLabel, 10, 47},
};

// 9 - Distro site
constexpr std::string_view kDistroQuestions[] = {
    "What is the name of the board:",
    "What is/are the phone number(s):",
    "What is the NuP, if any:",
    "What is/are the node speed(s):",
    "How much HD space for the board:",
    "How long has the board been up:",
    "How many LD (out of state) users are there:",
    "What software is it run on:",
    "What are the board affiliations:",
};
constexpr Entry kDistroEntries[] = {
    {"Name of board", 3, 33}, {"Phone number(s)", 4, 35}, {"New User Password", 5, 27},
    {"Node speed(s)", 6, 33}, {"HD space", 7, 35},        {"Time up", 8, 34},
    {"# of LD users", 9, 46}, {"Software", 10, 30},       {"Board affils", 11, 35},
};

// 10 - Other position
constexpr std::string_view kPositionQuestions[] = {
    "Position applying for:",
    "Experience in that position:",
};
constexpr Entry kPositionEntries[] = {
    {"Position name", 3, 25},
    {"Experience", 4, 31},
};

// The order matters: choose_position picks an element by position, not by its number, so the
// element at index i must carry the number i + 1 and use kPositionFormats[i]. The blanks in the
// menu texts bring every colon to column 18, the two-digit 10 included. The blank after \xAF also
// ends the hex escape, which would otherwise take in a following A to F.
constexpr Questionnaire kQuestionnaires[] = {
    {1, " 1 \xAF  ANSi Artist:", kPositionFormats[0].code, kPositionFormats[0].title_line, "ANSi ANSWERS:",
     "ANSi INFORMATION:", kAnsiQuestions, kAnsiEntries},
    {2, " 2 \xAF   VGA Artist:", kPositionFormats[1].code, kPositionFormats[1].title_line, "VGA ANSWERS:",
     "VGA INFORMATION:", kVgaQuestions, kVgaEntries},
    {3, " 3 \xAF   RiP Artist:", kPositionFormats[2].code, kPositionFormats[2].title_line, "RiP ANSWERS:",
     "RiP INFORMATION:", kRipQuestions, kRipEntries},
    {4, " 4 \xAF ASCii Artist:", kPositionFormats[3].code, kPositionFormats[3].title_line, "ASCii ANSWERS:",
     "ASCii INFORMATION:", kAsciiQuestions, kAsciiEntries},
    {5, " 5 \xAF   Lit Writer:", kPositionFormats[4].code, kPositionFormats[4].title_line, "LIT ANSWERS:",
     "LIT INFORMATION:", kLitQuestions, kLitEntries},
    {6, " 6 \xAF   Programmer:", kPositionFormats[5].code, kPositionFormats[5].title_line, "PROGRAMMER ANSWERS:",
     "PROGRAMMING INFORMATION:", kProgrammerQuestions, kProgrammerEntries},
    {7, " 7 \xAF     Musician:", kPositionFormats[6].code, kPositionFormats[6].title_line, "MUSIC ANSWERS:",
     "MUSIC INFORMATION:", kMusicianQuestions, kMusicianEntries},
    {8, " 8 \xAF      Courier:", kPositionFormats[7].code, kPositionFormats[7].title_line, "COURIER ANSWERS:",
     "COURIER INFORMATION:", kCourierQuestions, kCourierEntries},
    {9, " 9 \xAF  Distro Site:", kPositionFormats[8].code, kPositionFormats[8].title_line, "DISTRO ANSWERS:",
     "DISTRO INFORMATION:", kDistroQuestions, kDistroEntries},
    {10, " 10 \xAF    Position:", kPositionFormats[9].code, kPositionFormats[9].title_line, "POSITION ANSWERS:",
     "POSITION INFORMATION:", kPositionQuestions, kPositionEntries},
};

// The menu's label block: the ten menu lines on rows 3 to 12.
constexpr std::array<LabelRow, std::size(kQuestionnaires)> menu_block() {
  std::array<LabelRow, std::size(kQuestionnaires)> block{};
  // Row 3 + i puts item 1 on row 3 and item 10 on row 12, which leaves row 13 empty above the
  // prompt on row 14. An eleventh item would take row 13, and a twelfth would collide with the
  // prompt.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = {static_cast<int>(i) + 3, kQuestionnaires[i].menu_item};
  return block;
}

constexpr std::array<LabelRow, std::size(kQuestionnaires)> kMenuBlock = menu_block();

// Thirty blanks and the question: the number is typed at row 14, column 49.
constexpr Prompt kChoicePrompt{14, "                              Make Your Choice: ", console::colour::red};

}  // namespace

// The span views a table that lives as long as the program, so callers may keep it.
std::span<const Questionnaire> questionnaires() { return kQuestionnaires; }

// Returns only once a whole questionnaire has been answered. A CannotSave thrown on the way passes
// through to run().
void choose_position(ProgramState& state) {
  for (;;) {
    reveal_form("MATRICULATION:", console::colour::red, kBlueFrames, kMenuBlock, kChoicePrompt);
    console::set_foreground(console::colour::white);
    const std::optional<int> choice = console::read_number();
    // An entry that gives no number is treated like one out of range. The check also guards the
    // index below: 0 would otherwise become -1, and 11 would read past the table.
    if (choice && *choice >= 1 && *choice <= static_cast<int>(std::size(kQuestionnaires))) {
      // A choice of 3 takes element 2, the RiP questionnaire. The key that ended the number is
      // left queued on this path, for run_questionnaire to take.
      run_questionnaire(state, kQuestionnaires[static_cast<std::size_t>(*choice - 1)]);
      return;
    }
    // Anything outside 1 to 10 redraws the menu; the key that ended the
    // entry goes with it.
    console::poll_key();
  }
}

void run_questionnaire(ProgramState& state, const Questionnaire& q) {
  // finish_application_file builds the final name from this code, so it must be set before the run
  // gets there: the handle "Ab c" and the code "rip" give "Ab_c_rip.app".
  set_position_code(state, q.code);
  ApplicationFile& file = state.file;
  // The last answer was written without a line end after it. The first LF ends that line and the
  // second leaves an empty one before the title.
  file.append("\n\n");
  file.append(q.title_line);
  // append stays silent on a failed stream. This call throws CannotSave instead, before the
  // applicant sees any question.
  file.end_line();
  file.append("\n");
  // The heading gets no line end, because each labelled_entry begins with one. It waits in the
  // buffer and reaches the disk with the first answer's commit.
  file.append(q.section_heading);

  std::vector<LabelRow> block;
  block.reserve(q.questions.size());
  int row = 3;
  // The element at index i lands on row 3 + i, kAnswerRow elements included, and the entry tables'
  // rows count on this.
  for (std::string_view question : q.questions) block.push_back({row++, question});
  reveal_form(q.screen_header, console::colour::blue, kRedFrames, block);

  console::set_foreground(console::colour::white);
  // This must come before the first entry, or the leftover key would go into the first answer.
  // read_key waits when nothing is queued, so a caller that leaves no such key makes the form
  // stand still until one is pressed.
  console::read_key();  // the key that ended the menu number
  // Each answer is synced to the disk before the next is asked, so a stop halfway keeps those
  // already ended. The returned answers are not needed here; only the handle's is used again, for
  // the file name.
  for (const Entry& entry : q.entries) labelled_entry(file, entry.label, entry.row, entry.column);
}

}  // namespace appgen
