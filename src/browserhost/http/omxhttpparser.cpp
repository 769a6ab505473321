/*
 * Splits a raw message head into name and value pairs and looks them up without regard to ASCII
 * case. parseHeaders drops the fields of an earlier text, skips the first line and calls
 * parseHeaderLine until a line does not fit; the position passed by reference carries the progress
 * from one call to the next.
 */
#include "omxhttpparser.h"

#include <cctype>

namespace {
char httpLowerAscii(char c)
{
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; hence the cast.
    return char(std::tolower(static_cast<unsigned char>(c)));
}
} // namespace

bool omxHttpParser::equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // With equal lengths, a matching prefix is the whole text.
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

bool omxHttpParser::startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (httpLowerAscii(text[i]) != httpLowerAscii(prefix[i]))
            return false;
    }
    return true;
}

const std::string* omxHttpParser::findHeader(std::string_view name) const
{
    for (const Field& field : m_headers) {
        if (equalsIgnoringCase(field.first, name))
            return &field.second;
    }
    return nullptr;
}

void omxHttpParser::parseHeaders(const std::string& text)
{
    m_headers.clear();
    const size_t firstLineEnd = text.find("\r\n");
    if (firstLineEnd == std::string::npos)
        return;
    size_t pos = firstLineEnd + 2;
    while (parseHeaderLine(text, pos)) {
    }
}

bool omxHttpParser::parseHeaderLine(const std::string& text, size_t& pos)
{
    // A line break before the colon ends the list: a line without a colon
    // (the empty line after a head among them) must not merge into the next
    // field's name.
    const size_t colon = text.find_first_of(":\r\n", pos);
    if (colon == std::string::npos || text[colon] != ':')
        return false;
    size_t valueStart = colon + 1;
    while (valueStart < text.size() && text[valueStart] == ' ')
        ++valueStart;
    // An empty value is kept as an empty string. A line that ends in a lone "\r" or "\n", or in no
    // break at all, is not stored and ends the list.
    const size_t valueEnd = text.find_first_of("\r\n", valueStart);
    if (valueEnd == std::string::npos || text.compare(valueEnd, 2, "\r\n") != 0)
        return false;
    m_headers.emplace_back(text.substr(pos, colon - pos), text.substr(valueStart, valueEnd - valueStart));
    // Moved only on success, to the start of the next line.
    pos = valueEnd + 2;
    return true;
}
