/*
 * Works out download paths by string handling on the persistent record, without keeping any state.
 * A download with one file takes its path from info.filePath, while one with several files joins
 * the destination with the first component of a file's name. downloadPathToOpen leaves that second
 * case to downloadTopLevelItemPath, and downloadTopLevelPaths does its own splitting so that it
 * can drop repeated folders.
 */
#include "inet/qt/download/downloadpersistentinfopaths.h"

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QSet>

namespace {

bool endsWithSeparator(const QString& s)
{
    return s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\'));
}

bool startsWithSeparator(const QString& s)
{
    return s.startsWith(QLatin1Char('/')) || s.startsWith(QLatin1Char('\\'));
}

QString joinedWithDestination(const QString& destination, const QString& entry)
{
    // An empty side adds no separator: "" and "a" give "a", not "/a".
    if (destination.isEmpty())
        return entry;
    if (entry.isEmpty())
        return destination;
    if (!endsWithSeparator(destination) && !startsWithSeparator(entry))
        return destination + QLatin1Char('/') + entry;
    return destination + entry;
}

} // namespace

QStringList downloadTopLevelPaths(const AbstractDownloadPersistentInfo& info)
{
    if (info.destination.type != DdtFolder)
        return {};
    if (info.flags & AbstractDownloadPersistentInfo::FlagOwnsFolder)
        return {info.destination.path};
    if (info.files.isEmpty())
        return {};
    if (info.files.size() == 1)
        return {info.filePath(0, true)};

    QStringList entries;
    QSet<QString> components;
    for (const AbstractDownloadFileInfo& file : info.files) {
        const QString& name = file.path;
        // A leading slash is stepped over, so "/a/b" yields "a" instead of an empty component.
        const qsizetype start = name.startsWith(QLatin1Char('/')) ? 1 : 0;
        const qsizetype slash = name.indexOf(QLatin1Char('/'), start);
        if (slash < 0) {
            entries.append(name);
            continue;
        }
        // The set only tells what was seen; the list keeps file order. "a/1", "b", "a/2" give "a",
        // "b".
        const QString component = name.mid(start, slash - start);
        if (!components.contains(component)) {
            components.insert(component);
            entries.append(component);
        }
    }
    QStringList result;
    result.reserve(entries.size());
    for (const QString& entry : std::as_const(entries))
        result.append(joinedWithDestination(info.destination.path, entry));
    return result;
}

QString downloadPathToOpen(const AbstractDownloadPersistentInfo& info, int fileIndex)
{
    if (info.files.isEmpty())
        return info.destination.path;
    if (info.files.size() == 1)
        return info.filePath(0, true);
    // -1 means that no file was asked for. Any other index outside the list gives an empty path,
    // not the folder.
    if (fileIndex != -1)
        return fileIndex >= 0 && fileIndex < info.files.size() ? info.filePath(fileIndex, true) : QString();
    for (int i = 0; i < info.files.size(); ++i) {
        if (info.files.at(i).isSelected())
            return downloadTopLevelItemPath(info, i);
    }
    return info.destination.path;
}

QString downloadTopLevelItemPath(const AbstractDownloadPersistentInfo& info, int fileIndex)
{
    QString result = info.destination.path;
    if (fileIndex < 0 || fileIndex >= info.files.size())
        return result;
    const QString& name = info.files.at(fileIndex).path;
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    const qsizetype backslash = name.indexOf(QLatin1Char('\\'));
    // The earlier of the two separators ends the component: "a\b/c" has its slash at 3 and its
    // backslash at 1, so the part is "a". A name that begins with a separator leaves nothing, and
    // the folder itself is returned.
    qsizetype end = name.size();
    if (slash >= 0)
        end = slash;
    if (backslash >= 0 && backslash < end)
        end = backslash;
    const QString part = name.left(end);
    if (part.isEmpty())
        return result;
    if (!endsWithSeparator(result))
        result += QLatin1Char('/');
    return result + part;
}
