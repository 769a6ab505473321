#include "banners/remoteqmlcodesecuritychecker.h"

#include <algorithm>

RemoteQmlCodeSecurityChecker::RemoteQmlCodeSecurityChecker(QObject* parent)
    : QObject(parent),
      m_forbiddenWords{QStringLiteral("App"),
                       QStringLiteral("Function"),
                       QStringLiteral("XMLHttpRequest"),
                       QStringLiteral("createComponent"),
                       QStringLiteral("createQmlObject"),
                       QStringLiteral("exit"),
                       QStringLiteral("openUrlExternally"),
                       QStringLiteral("quit")}
{
    // Bisection needs the order of UTF-16 code units.
    std::sort(m_forbiddenWords.begin(), m_forbiddenWords.end());
}

bool RemoteQmlCodeSecurityChecker::checkCodeFile(const QByteArray& bytes) const
{
    // A byte-order mark or blank space first could hide what follows from a
    // reader of the file; such a file is not ours to guess about.
    static const char* const openings[] = {"import", "pragma", "//", "/*"};
    const bool opens = std::any_of(std::begin(openings), std::end(openings),
                                   [&bytes](const char* opening) { return bytes.startsWith(opening); });
    return opens && checkCode(QString::fromUtf8(bytes));
}

bool RemoteQmlCodeSecurityChecker::checkCode(const QString& text) const
{
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        while (at < size && !text.at(at).isLetter())
            ++at;
        const qsizetype begin = at;
        while (at < size && text.at(at).isLetter())
            ++at;
        if (at > begin && isForbidden(text.mid(begin, at - begin)))
            return false;
    }
    return true;
}

bool RemoteQmlCodeSecurityChecker::isForbidden(const QString& word) const
{
    return std::binary_search(m_forbiddenWords.cbegin(), m_forbiddenWords.cend(), word);
}
