/*
 * Rewrites the stored paths of download files and answers questions about their progress and media
 * kind. The description's two methods only pass their own path to the free helpers, so a path and
 * a bare name follow the same rules. Nothing here touches the disk.
 */
#include "abstractdownloadfileinfo.h"

#include <QSet>
#include <algorithm>

void replaceFileNameKeepingSuffix(QString& name, const QString& title)
{
    if (name.isEmpty())
        return;
    // The suffix is looked for in the file name only: a dot in a folder part
    // must not turn the rest of the path into an extension.
    const qsizetype start = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > start ? name.mid(dot + 1) : QString();
    // The whole text is replaced, folders included: "a/b.mkv" with title "c" gives "c.mkv". A dot
    // that starts or ends the name yields no suffix.
    name = suffix.isEmpty() ? title : title + QLatin1Char('.') + suffix;
}

void prependDateToFileName(QString& name, const QDate& date)
{
    if (name.isEmpty())
        return;
    const QString text = date.toString(Qt::ISODate);
    if (text.isEmpty())
        return;
    name = QStringLiteral("[%1] %2").arg(text, name);
}

void AbstractDownloadFileDescription::renameKeepingExtension(const QString& name)
{
    replaceFileNameKeepingSuffix(path, name);
}

void AbstractDownloadFileDescription::prefixDate(const QDate& date)
{
    prependDateToFileName(path, date);
}

qint64 AbstractDownloadFileInfo::doneBytes() const
{
    // Stays 0 without sections, so isComplete() holds at once for a file of size 0 but not for one
    // of unknown size -1.
    qint64 done = 0;
    for (const auto& s : sections)
        done += s.done;
    return done;
}

namespace {

const QSet<QString>& previewableMediaExtensions()
{
    // Built once, thread-safely, on first use.
    static const QSet<QString> extensions{
        "3GP", "AAC", "AC3", "AIF",  "AIFC", "AIFF", "ASF", "AU",  "AVI", "FLAC", "FLV", "M3U", "M4A", "M4P",
        "M4V", "MID", "MKV", "MOV",  "MP2",  "MP3",  "MP4", "MPC", "MPE", "MPEG", "MPG", "MPP", "OGG", "OGM",
        "OGV", "QT",  "RA",  "RAM",  "RM",   "RMV",  "RMVB", "SWA", "SWF", "VOB", "WAV", "WMA", "WMV"};
    return extensions;
}

} // namespace

bool AbstractDownloadFileInfo::isPreviewableMediaFile() const
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // ".mp3" or a name with no dot has no extension. The set holds upper case, hence toUpper()
    // below.
    if (dot <= nameStart)
        return false;
    return previewableMediaExtensions().contains(path.mid(dot + 1).toUpper());
}
