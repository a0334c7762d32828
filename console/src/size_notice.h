// The notice a screen too small for the model shows in its place until it is
// large enough: what is needed and what this one is on the first line, then
// what to do, one line for each who can do it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

// The whole notice as one frame: the screen cleared, the lines from the top
// left in the default colours, cursor shown.
std::string size_notice(int needed_columns, int needed_rows, int columns, int rows,
                        const std::vector<std::string_view>& advice);

}  // namespace console
