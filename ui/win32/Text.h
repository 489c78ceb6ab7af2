// UTF-8, the engine's text, to and from UTF-16, the system's.
#pragma once

#include <string>
#include <string_view>

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

// Widen, each line break LF made CR LF: the line breaks of the system's static
// controls and tooltips.
std::wstring WidenLines(std::string_view text);
