/*
 * Fills in the macros of a download folder template from the date, the download's URL and its file
 * type. expand() replaces the simple macros in one pass each and leaves the server path to
 * insertPathOnServer(), which works from left to right because each value is cleaned against the
 * folder in front of it and joined without doubled separators.
 */
#include "inet/qt/download/downloadfoldermacros.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "qt/misc/sanitizefilename.h"

#include <QCoreApplication>

namespace {

const QString kPathOnServer = QStringLiteral("%path_on_server%");

bool isSeparatorChar(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The names are translated, so the same type can lead to another folder after a change of
// language.
QString contentTypeFolder(int allFilesType)
{
    switch (allFilesType) {
    case 1:
        return QCoreApplication::translate("QObject", "Music");
    case 2:
        return QCoreApplication::translate("QObject", "Videos");
    case 3:
        return QCoreApplication::translate("QObject", "Pictures");
    case 4:
        return QCoreApplication::translate("QObject", "Documents");
    default:
        return QCoreApplication::translate("QObject", "Miscellaneous");
    }
}

} // namespace

DownloadFolderMacros::DownloadFolderMacros(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
}

DownloadFolderMacros::~DownloadFolderMacros() = default;

void DownloadFolderMacros::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QString DownloadFolderMacros::expand(const QString& folderTemplate, const AbstractDownloadPersistentInfo& info) const
{
    // Asked once, so that all the date macros agree even if midnight passes meanwhile.
    const QDate today = m_clock().date();
    QString result = folderTemplate;
    result.replace(QLatin1String("%year%"), QString::number(today.year()));
    // Padded to two digits: March gives 03.
    result.replace(QLatin1String("%month%"), QStringLiteral("%1").arg(today.month(), 2, 10, QLatin1Char('0')));
    result.replace(QLatin1String("%day%"), QStringLiteral("%1").arg(today.day(), 2, 10, QLatin1Char('0')));
    result.replace(QLatin1String("%date%"), today.toString(Qt::ISODate));
    QString server = sanitizeFileName(info.source.url.host(QUrl::FullyDecoded), true, QString());
    if (server.isEmpty())
        server = QStringLiteral("unknown_host");
    result.replace(QLatin1String("%server%"), server);
    // Before the server's path goes in, so that a macro spelled in a URL stays text.
    result.replace(QLatin1String("%content_type%"), contentTypeFolder(info.allFilesType));
    insertPathOnServer(result, info);
    return result;
}

// Cuts the last part off a path but keeps a root whole: "/a/f.zip" gives "/a", "/f.zip" gives "/",
// and "C:/f.zip" gives "C:/". A backslash counts only if there is no slash at all, and a path
// without either gives an empty string.
QString DownloadFolderMacros::folderOfPath(const QString& path)
{
    qsizetype sep = path.lastIndexOf(QLatin1Char('/'));
    if (sep < 0)
        sep = path.lastIndexOf(QLatin1Char('\\'));
    if (sep < 0)
        return {};
    if (sep == 0)
        return QStringLiteral("/");
    if (sep == 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':'))
        return path.left(3);
    return path.left(sep);
}

QString DownloadFolderMacros::pathOnServer(const AbstractDownloadPersistentInfo& info, const QString& baseFolder)
{
    const QString folder = folderOfPath(info.source.url.path(QUrl::FullyDecoded));
    if (folder.isEmpty())
        return {};
    QStringList parts;
    // Backslashes count as separators too, so dotted parts between them are also dropped:
    // "/pub/../a" leaves "pub" and "a".
    for (const QString& part : QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
            parts.append(part);
    }
    // Cleaning can leave a part empty or dotted again ("..." loses its dots).
    QStringList clean;
    for (const QString& part : sanitizeFilePath(parts.join(QLatin1Char('/')), true, QString(), baseFolder)
                                   .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            clean.append(part);
    }
    // Splitting and joining lose the leading separator, so it is put back here. A file directly
    // under the root gives just "/".
    const bool rooted = isSeparatorChar(folder.at(0));
    return (rooted ? QStringLiteral("/") : QString()) + clean.join(QLatin1Char('/'));
}

// With "/pub/a" as the server's folder, "D:/dl/%path_on_server%/x" first becomes "D:/dl//x"; the
// slash before the gap is removed, and the value goes in to give "D:/dl/pub/a/x".
void DownloadFolderMacros::insertPathOnServer(QString& result, const AbstractDownloadPersistentInfo& info)
{
    qsizetype pos = 0;
    while ((pos = result.indexOf(kPathOnServer, pos)) >= 0) {
        result.remove(pos, kPathOnServer.size());
        QString value = pathOnServer(info, result.left(pos));
        // The macro is already gone, so the search goes on from the same position.
        if (value.isEmpty())
            continue;
        if (pos == 0) {
            if (!isSeparatorChar(value.front()))
                value.prepend(QLatin1Char('/'));
        } else if (isSeparatorChar(result.at(pos - 1)) && isSeparatorChar(value.front())) {
            result.remove(--pos, 1);
        } else if (!isSeparatorChar(result.at(pos - 1)) && !isSeparatorChar(value.front())) {
            value.prepend(QLatin1Char('/'));
        }
        const qsizetype following = result.size() - pos;
        if (following >= 2 && !isSeparatorChar(result.at(pos)) && !isSeparatorChar(value.back()))
            value.append(QLatin1Char('/'));
        else if (following >= 1 && isSeparatorChar(result.at(pos)) && isSeparatorChar(value.back()))
            value.chop(1);
        result.insert(pos, value);
        // Steps over the inserted text, so a macro spelled in the server's path isn't expanded and
        // the loop comes to an end.
        pos += value.size();
    }
}
