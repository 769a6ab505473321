#include "omxhttpresponseparser.h"

#include "leadingint.h"

void omxHttpResponseParser::parse(const std::string& text)
{
    parseHeaders(text);
    version.clear();
    statusText.clear();
    statusCode = 0;
    // Every field stays on the status line: a space in the header fields
    // is not the one after the version.
    size_t pos = text.find_first_of(" \r\n");
    version = text.substr(0, pos);
    if (pos == std::string::npos || text[pos] != ' ')
        return;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    if (pos < text.size() && text[pos] == '\r')
        return;
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos)
        end = text.size();
    statusText = text.substr(pos, end - pos);
    // Digits only: a status text that starts otherwise gives 0.
    if (!statusText.empty() && statusText[0] >= '0' && statusText[0] <= '9')
        statusCode = leadingInt(statusText);
}
