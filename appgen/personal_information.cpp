// The personal information form and its twenty rows.
#include "appgen/personal_information.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "appgen/application_file.h"
#include "appgen/forms.h"
#include "console/console.h"

namespace appgen {
namespace {

// One row of the form: what the screen shows, where, and the label the
// answer goes under in the file.
struct PersonalRow {
  std::string_view screen_label;
  int row;
  std::string_view file_label;
};

// Screen labels are 28 wide and end in a colon; file labels are 17 wide.
constexpr std::array<PersonalRow, 20> kPersonalRows{{
    {"   Present Handle (NO ANSi):", 3, kHandleFileLabel},
    {"           Previous Handles:", 4, " Previous Handles"},
    {"                  Real Name:", 5, "        Real Name"},
    {"               Voice Number:", 6, "     Voice Number"},
    {"                Data Number:", 7, "      Data Number"},
    {"                        Age:", 8, "              Age"},
    {"             Street Address:", 9, "   Street Address"},
    {"           City, State, ZIP:", 10, " City, State, ZIP"},
    {"               Years BBSing:", 11, "     Years BBSing"},
    {"              Computer Type:", 12, "    Computer Type"},
    {"            Hard Drive Size:", 13, "  Hard Drive Size"},
    {"                Modem Speed:", 14, "      Modem Speed"},
    {"             Present Affils:", 16, "   Present Affils"},
    {"                Past Affils:", 17, "      Past Affils"},
    {"          User Reference #1:", 19, "User Reference #1"},
    {"          User Reference #2:", 20, "User Reference #2"},
    {"          User Reference #3:", 21, "User Reference #3"},
    {"            BBS/Sysop/AC #1:", 23, "  BBS/Sysop/AC #1"},
    {"            BBS/Sysop/AC #2:", 24, "  BBS/Sysop/AC #2"},
    {"            BBS/Sysop/AC #3:", 25, "  BBS/Sysop/AC #3"},
}};

constexpr int kAnswerColumn = 31;

constexpr std::array<LabelRow, kPersonalRows.size()> label_block() {
  std::array<LabelRow, kPersonalRows.size()> block{};
  for (std::size_t i = 0; i < kPersonalRows.size(); ++i) block[i] = {kPersonalRows[i].row, kPersonalRows[i].screen_label};
  return block;
}

constexpr std::array<LabelRow, kPersonalRows.size()> kLabelBlock = label_block();

}  // namespace

void personal_information_form(ProgramState& state) {
  reveal_form("PERSONAL INFORMATION:", console::colour::blue, kRedFrames, kLabelBlock);

  ApplicationFile& file = state.file;
  file.append("Application for VExL: \"Zandravel\"");
  file.end_line();
  file.append("\nPERSONAL DATA:");

  console::set_foreground(console::colour::white);
  // The first row is the handle, which also fixes the HandlePrefix.
  const PersonalRow& handle = kPersonalRows.front();
  make_handle_prefix(state, labelled_entry(file, handle.file_label, handle.row, kAnswerColumn));
  for (const PersonalRow& row : std::span(kPersonalRows).subspan(1))
    labelled_entry(file, row.file_label, row.row, kAnswerColumn);

  console::clear_screen();
}

}  // namespace appgen
