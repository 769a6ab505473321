/*
 * Finds the suggested file name by a plain scan, not by parsing the value's parameters one by one.
 * It looks for the first "filename" in any case, steps over spaces, an optional "*" and the "=",
 * and cuts at the next ";". An extended value then goes through cdExtendedValue, which splits off
 * the charset and decodes the rest.
 */
#include "contentdispositionfilename.h"

#include <QByteArray>
#include <QString>

#include "console/consolemessagecodec.h"
#include "omxhttpparser.h"

namespace {

// An escape that is not "%" and two hex digits stays as it came.
std::string cdPercentDecoded(std::string_view text)
{
    return ConsoleMessageCodec::uriDecode(QByteArray(text.data(), qsizetype(text.size()))).toStdString();
}

// charset'language'encoded-name (the language often empty): decoded where
// the charset is known; without both quotes, the text as it came.
std::string cdExtendedValue(std::string_view text)
{
    const size_t charsetEnd = text.find('\'');
    // A missing first quote is carried on as npos, so the one test below covers both quotes.
    const size_t languageEnd = charsetEnd == std::string_view::npos ? charsetEnd : text.find('\'', charsetEnd + 1);
    if (languageEnd == std::string_view::npos)
        return std::string(text);
    const std::string_view name = text.substr(languageEnd + 1);
    const std::string_view charset = text.substr(0, charsetEnd);
    if (omxHttpParser::equalsIgnoringCase(charset, "UTF-8"))
        return cdPercentDecoded(name);
    // The decoded bytes are read as Latin-1 and returned as UTF-8: the byte E9 becomes C3 A9.
    if (omxHttpParser::equalsIgnoringCase(charset, "ISO-8859-1"))
        return QString::fromLatin1(QByteArray::fromStdString(cdPercentDecoded(name))).toStdString();
    return std::string(name);
}

} // namespace

std::string fileNameFromContentDisposition(std::string_view value)
{
    size_t pos = std::string_view::npos;
    static constexpr std::string_view key = "filename";
    for (size_t i = 0; i + key.size() <= value.size(); ++i) {
        if (omxHttpParser::startsWithIgnoringCase(value.substr(i), key)) {
            pos = i + key.size();
            break;
        }
    }
    if (pos == std::string_view::npos)
        return {};
    const auto skipSpaces = [&value](size_t p) {
        while (p < value.size() && value[p] == ' ')
            ++p;
        return p;
    };
    pos = skipSpaces(pos);
    const bool extended = pos < value.size() && value[pos] == '*';
    if (extended)
        ++pos;
    // Another character here, as in "filenames=x", means no name is given.
    if (pos >= value.size() || value[pos] != '=')
        return {};
    pos = skipSpaces(pos + 1);
    const bool quoted = pos < value.size() && (value[pos] == '"' || value[pos] == '\'');
    if (quoted)
        ++pos;
    size_t end = value.find(';', pos);
    if (end == std::string_view::npos)
        end = value.size();
    std::string_view name = value.substr(pos, end - pos);
    // The cut still holds the closing quote, which goes here. After a lone opening quote it is
    // empty, and remove_suffix must not be called on an empty view.
    if (quoted && !name.empty())
        name.remove_suffix(1);
    return extended ? cdExtendedValue(name) : std::string(name);
}
