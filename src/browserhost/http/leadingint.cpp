/*
 * Gathers the digits in a type wider than int, so that the range can be checked before narrowing.
 */
#include "leadingint.h"

#include <cctype>
#include <climits>

int leadingInt(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    long long value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Beyond INT_MAX + 1 nothing can bring it back into range.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return 0;
    }
    if (negative)
        value = -value;
    // The loop lets 2147483648 through for the sake of "-2147483648", which is INT_MIN; without
    // the minus sign it is out of range and gives 0 here.
    return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}
