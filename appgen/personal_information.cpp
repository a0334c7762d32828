// The personal information form and its twenty rows.
#include "appgen/personal_information.h"

#include <array>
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
// The handle's file label carries its own colon and blanks.
constexpr std::array<PersonalRow, 20> kPersonalRows{{
    {"   Present Handle (NO ANSi):", 3, "   Present Handle:  "},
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

void personal_information_form() {
  reveal_form("PERSONAL INFORMATION:", 1, {8, 7, 15, 12, 4}, kLabelBlock);

  ApplicationFile& file = application_file();
  file.append("Application for VExL: \"Zandravel\"");
  file.end_line();
  file.append("\nPERSONAL DATA:");

  console::set_foreground(15);
  const PersonalRow& handle_row = kPersonalRows.front();
  console::move_cursor(handle_row.row, kAnswerColumn);
  const std::string handle = console::read_line(kAnswerLimit);
  make_handle_prefix(handle);
  file.append("\n");
  file.append(kEntryLead);
  file.append(handle_row.file_label);
  file.append(handle);

  for (std::size_t i = 1; i < kPersonalRows.size(); ++i)
    labelled_entry(kPersonalRows[i].file_label, kPersonalRows[i].row, kAnswerColumn);

  console::clear_screen();
}

}  // namespace appgen
