#pragma once

#include <string>
#include <string_view>

// Test texts written in UTF-8 and run in code page 932 too.

// The code points of well-formed UTF-8.
std::u32string CodePointsOf(std::string_view utf8);

// Whether code page 932 holds the character ("?" is its own).
bool HeldByCp932(char32_t c);

// The text in code page 932, "?" for each character it cannot hold.
std::string Cp932Of(std::string_view utf8);
