#include "omxhttprequestparser.h"

namespace {
size_t httpSkipSpaces(const std::string& text, size_t pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos;
}
} // namespace

void omxHttpRequestParser::parse(const std::string& text)
{
    parseHeaders(text);
    if (startsWithIgnoringCase(text, "GET "))
        method = Get;
    else if (startsWithIgnoringCase(text, "POST "))
        method = Post;
    else
        method = Other;
    url.clear();
    version.clear();
    // The fields stay on the request line (see the response parser).
    size_t pos = text.find_first_of(" \r\n");
    if (pos == std::string::npos || text[pos] != ' ')
        return;
    pos = httpSkipSpaces(text, pos);
    // A request line without a version ends at its line break, not in the fields.
    size_t end = text.find_first_of(" \r\n", pos);
    if (end == std::string::npos)
        end = text.size();
    url = text.substr(pos, end - pos);
    pos = httpSkipSpaces(text, end);
    end = text.find_first_of(" \r\n", pos);
    if (end == std::string::npos)
        end = text.size();
    version = text.substr(pos, end - pos);
}
