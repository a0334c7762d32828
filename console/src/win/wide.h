// UTF-8, the console's text everywhere, to the UTF-16 of Windows' calls
// and back.
#pragma once

#include <string>
#include <string_view>

namespace console::win {

// The UTF-16 of `text`; a byte that is not UTF-8 becomes U+FFFD.
std::wstring widen(std::string_view text);
// The UTF-8 of `text`; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

}  // namespace console::win
