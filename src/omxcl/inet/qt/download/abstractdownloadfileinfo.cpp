#include "abstractdownloadfileinfo.h"

void replaceFileNameKeepingSuffix(QString& name, const QString& title)
{
    if (name.isEmpty())
        return;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot > 0 ? name.mid(dot + 1) : QString();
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
    qint64 done = 0;
    for (const auto& s : sections)
        done += s.done;
    return done;
}
