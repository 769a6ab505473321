#pragma once

#include <string_view>

// Reads a number as C atoi does (leading blanks, a sign, digits up to the
// first other character; 0 without digits), except that a number outside
// the int range reads as 0 instead of being undefined.
int leadingInt(std::string_view text);
