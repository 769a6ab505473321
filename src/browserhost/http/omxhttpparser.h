#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The header fields of one raw HTTP message head, in order of appearance.
// Reads what fits up to the first line that does not; never fails.
class omxHttpParser
{
public:
    using Field = std::pair<std::string, std::string>;

    virtual ~omxHttpParser() = default;

    const std::vector<Field>& headers() const { return m_headers; }
    // The value of the first field whose whole name equals name in any ASCII
    // case; null when there is none.
    const std::string* findHeader(std::string_view name) const;

    static bool equalsIgnoringCase(std::string_view a, std::string_view b);
    static bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

protected:
    // The fields after the first line; none when the text has no "\r\n".
    void parseHeaders(const std::string& text);

private:
    bool parseHeaderLine(const std::string& text, size_t& pos);

    std::vector<Field> m_headers;
};
