// The request file as reqgen writes it, written out here independently of
// the program; shared by the tests on the virtual device, the sweep and
// those of the built program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace reqgen_test {

// The request file for these answers in the order they are asked (the five
// labelled lines, then the ten comment lines), CP437, every line not given
// empty.
inline std::string request_file(const std::vector<std::string>& answers) {
  static const char* const kLabels[] = {" Handle-      ", " Board requested for-       ",
                                        " Board's number(s)-         ", " Sysops of Board-           ",
                                        " Type of Art needed-        "};
  auto line = [](const std::string& content) { return content + "\r\n"; };
  auto answer = [&](std::size_t i) { return i < answers.size() ? answers[i] : std::string(); };
  std::string file = line(std::string(22, ' ') + "Vexl Request 1.0" + std::string(20, ' ') + ".") + line("");
  for (std::size_t i = 0; i < 5; ++i) file += line(kLabels[i] + answer(i));
  file += line("") + line("Additional Comments") + line("");
  for (std::size_t i = 5; i < 15; ++i) file += line(answer(i));
  return file;
}

}  // namespace reqgen_test
