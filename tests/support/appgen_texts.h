// The texts of an application as a person types them, sees them and the
// file holds them, written out here independently of the program; shared
// by the tests on the virtual device and those of the built program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace appgen_test {

inline std::vector<std::string> numbered(const std::string& stem, int count) {
  std::vector<std::string> texts;
  for (int i = 1; i <= count; ++i) texts.push_back(stem + std::to_string(i));
  return texts;
}

// LF as the application file stores it.
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// The personal information form as a person sees it, and the file labels.
struct PersonalRowText {
  int row;
  const char* screen_label;
  const char* file_label;  // the handle's includes its colon and blanks
};
inline const std::vector<PersonalRowText> kPersonalRows = {
    {3, "   Present Handle (NO ANSi):", "   Present Handle:  "},
    {4, "           Previous Handles:", " Previous Handles"},
    {5, "                  Real Name:", "        Real Name"},
    {6, "               Voice Number:", "     Voice Number"},
    {7, "                Data Number:", "      Data Number"},
    {8, "                        Age:", "              Age"},
    {9, "             Street Address:", "   Street Address"},
    {10, "           City, State, ZIP:", " City, State, ZIP"},
    {11, "               Years BBSing:", "     Years BBSing"},
    {12, "              Computer Type:", "    Computer Type"},
    {13, "            Hard Drive Size:", "  Hard Drive Size"},
    {14, "                Modem Speed:", "      Modem Speed"},
    {16, "             Present Affils:", "   Present Affils"},
    {17, "                Past Affils:", "      Past Affils"},
    {19, "          User Reference #1:", "User Reference #1"},
    {20, "          User Reference #2:", "User Reference #2"},
    {21, "          User Reference #3:", "User Reference #3"},
    {23, "            BBS/Sysop/AC #1:", "  BBS/Sysop/AC #1"},
    {24, "            BBS/Sysop/AC #2:", "  BBS/Sysop/AC #2"},
    {25, "            BBS/Sysop/AC #3:", "  BBS/Sysop/AC #3"},
};

inline const std::string kCreditLines =
    "appgen - VExL membership application generator, by the VExL developers\r\nRevision 2026-12-22";

// What a person types for one whole application, one chunk per answer.
struct Application {
  std::string intro_key = " ";
  std::vector<std::string> handle_keys{"Ab c\r"};
  std::vector<std::string> personal = numbered("p", 19);
  std::string menu = "3\r";
  std::vector<std::string> answers = numbered("q", 6);  // as many as the position has
  std::vector<std::string> statement = numbered("s", 5);
  std::string close_key = " ";

  std::vector<std::string> keys() const {
    std::vector<std::string> chunks{intro_key};
    chunks.insert(chunks.end(), handle_keys.begin(), handle_keys.end());
    for (const auto& a : personal) chunks.push_back(a + "\r");
    chunks.push_back(menu);
    for (const auto& a : answers) chunks.push_back(a + "\r");
    for (const auto& s : statement) chunks.push_back(s + "\r");
    chunks.push_back(close_key);
    return chunks;
  }
};

}  // namespace appgen_test
