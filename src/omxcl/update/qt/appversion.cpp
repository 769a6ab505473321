#include "update/qt/appversion.h"

#include <algorithm>
#include <cctype>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "12/31/2023 " in front of a version is a build date, not part of it.
size_t skipLeadingDate(const std::string& s, size_t i)
{
    size_t j = i;
    for (int group = 0; group < 3; ++group) {
        const size_t start = j;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        if (j == start)
            return i;
        if (group < 2) {
            if (j >= s.size() || s[j] != '/')
                return i;
            ++j;
        }
    }
    while (j < s.size() && isBlank(s[j]))
        ++j;
    return j;
}

} // namespace

bool AppVersion::fromString(const std::string& text)
{
    // Cleared first, so after a false return the object is empty and not left with its old
    // version.
    m_parts.clear();
    m_text.clear();
    if (text.empty())
        return false;

    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    i = skipLeadingDate(text, i);
    if (i < text.size() && (text[i] == 'v' || text[i] == 'V'))
        ++i;

    size_t restStart = i;
    // Blanks alone also separate parts, so "1 2" reads as 1.2. restStart stays right behind the
    // last digit: "1.2.beta" gives the parts 1 and 2 and the text ".beta".
    for (;;) {
        size_t j = i;
        while (j < text.size() && isBlank(text[j]))
            ++j;
        const size_t digitsStart = j;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        if (j == digitsStart)
            break;
        Part part;
        bool overflow = false;
        for (size_t k = digitsStart; k < j; ++k) {
            const quint64 d = quint64(text[k] - '0');
            // Tested before the multiplication, which would wrap silently. With
            // 1844674407370955161 read so far, a next digit 5 still fits and a 6 does not; the
            // part then ends up as the largest quint64.
            if (part.value > (~quint64(0) - d) / 10)
                overflow = true;
            part.value = part.value * 10 + d;
        }
        if (overflow)
            part.value = ~quint64(0);
        // "007" counts two leading zeros; "00" counts none and so equals "0".
        if (part.value != 0) {
            for (size_t k = digitsStart; k < j && text[k] == '0'; ++k)
                ++part.leadingZeros;
        }
        m_parts.push_back(part);
        restStart = j;
        while (j < text.size() && isBlank(text[j]))
            ++j;
        if (j < text.size() && (text[j] == '.' || text[j] == ','))
            ++j;
        i = j;
    }
    if (m_parts.empty())
        return false;

    m_text = text.substr(restStart);
    while (m_parts.size() > 2 && m_parts.back().value == 0)
        m_parts.pop_back();
    return true;
}

int AppVersion::compare(const AppVersion& a, const AppVersion& b)
{
    if (a.m_parts.empty() && b.m_parts.empty())
        return 0;
    if (a.m_parts.empty())
        return -1;
    if (b.m_parts.empty())
        return 1;

    const size_t common = std::min(a.m_parts.size(), b.m_parts.size());
    for (size_t i = 0; i < common; ++i) {
        const Part& x = a.m_parts[i];
        const Part& y = b.m_parts[i];
        if (x == y)
            continue;
        // The zero count outranks the value, but only between two nonzero parts; 1.0 against 1.05
        // is decided by the values 0 and 5.
        if (x.leadingZeros != y.leadingZeros && x.value != 0 && y.value != 0)
            return x.leadingZeros > y.leadingZeros ? -1 : 1;
        if (x.value != y.value)
            return x.value < y.value ? -1 : 1;
    }
    const auto& longer = a.m_parts.size() > b.m_parts.size() ? a.m_parts : b.m_parts;
    bool extraAllZero = true;
    for (size_t i = common; i < longer.size(); ++i)
        extraAllZero = extraAllZero && longer[i].value == 0;
    if (extraAllZero)
        return 0;
    return a.m_parts.size() > b.m_parts.size() ? 1 : -1;
}

std::string AppVersion::toString() const
{
    size_t kept = m_parts.size();
    while (kept > 2 && m_parts[kept - 1].value == 0)
        --kept;
    std::string result;
    for (size_t i = 0; i < kept; ++i) {
        if (i > 0)
            result += '.';
        // The constructor takes parts unchecked, and a negative count cast to size_t would ask for
        // a huge string.
        result.append(size_t(std::max(0, m_parts[i].leadingZeros)), '0');
        result += std::to_string(m_parts[i].value);
    }
    return result + m_text;
}
