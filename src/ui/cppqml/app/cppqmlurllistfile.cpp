/*
 * Turns a file of URLs into either the whole list or one error message. read() passes the bytes to
 * parse(), which decodes them as UTF-8, splits them into lines and checks them in order; the first
 * bad line discards the URLs collected so far.
 */
#include "app/cppqmlurllistfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

namespace {

// Bytes that are not UTF-8 decode to the replacement character and binary
// data brings control characters; neither belongs in a URL, and a tolerant
// parse would otherwise accept some of them.
bool isPlainText(const QString& line)
{
    // The ends are trimmed already, so a tab that fails here stands inside the line.
    for (QChar c : line) {
        if (c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool isUrl(const QString& line)
{
    if (!isPlainText(line))
        return false;
    const QUrl url(line, QUrl::TolerantMode);
    // "example.com/a" is valid as a relative URL; the missing scheme is what rejects it.
    return url.isValid() && !url.scheme().isEmpty();
}

} // namespace

CppQmlUrlListFile CppQmlUrlListFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    return parse(file.readAll());
}

CppQmlUrlListFile CppQmlUrlListFile::parse(const QByteArray& bytes)
{
    // The pair comes first, or a Windows line end would count as two lines and spoil the number in
    // the message.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(lineEnd);
    CppQmlUrlListFile result;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        // Blank lines are skipped but still counted, so the message gives the line an editor
        // shows.
        if (line.isEmpty())
            continue;
        if (!isUrl(line)) {
            result.urls.clear();
            result.error = QCoreApplication::translate(
                               "CppQmlApp", "Line %1 contains an invalid URL. The file must contain one URL per line.")
                               .arg(i + 1);
            return result;
        }
        result.urls << line;
    }
    if (result.urls.isEmpty())
        result.error =
            QCoreApplication::translate("CppQmlApp", "The file contains no URLs. Add one URL per line and try again.");
    return result;
}
