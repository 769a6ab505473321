#pragma once

#include <QtGlobal>
#include <string>
#include <utility>
#include <vector>

// A version number as programs print it: numeric parts (keeping how many
// leading zeros each was written with) and the text after them.
class AppVersion
{
public:
    struct Part
    {
        quint64 value = 0;
        int leadingZeros = 0;
        bool operator==(const Part& o) const { return value == o.value && leadingZeros == o.leadingZeros; }
    };

    AppVersion() = default;
    explicit AppVersion(std::vector<Part> parts, std::string text = {})
        : m_parts(std::move(parts)), m_text(std::move(text))
    {
    }

    bool fromString(const std::string& text);
    // Trailing zero parts dropped down to two, each part with its leading
    // zeros, then the text after the numbers.
    std::string toString() const;
    // -1, 0 or 1; the text after the numbers plays no role.
    static int compare(const AppVersion& a, const AppVersion& b);

    const std::vector<Part>& parts() const { return m_parts; }
    const std::string& text() const { return m_text; }
    bool isEmpty() const { return m_parts.empty(); }

private:
    std::vector<Part> m_parts;
    std::string m_text;
};
