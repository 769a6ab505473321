/*
 * Reads, writes and merges the process PATH and searches it for a file. The merge works on text
 * alone: entries found in both lists become anchors, the entries before each anchor are gathered
 * from both lists, and the groups are joined again. The environment changes only through
 * setSystemPathVariable().
 */
#include "qt/misc/qtpathvariable.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include "qt/misc/qtpathenv.h"

QString QtPathVariable::systemPathVariable()
{
    return QString::fromLocal8Bit(qgetenv("PATH"));
}

void QtPathVariable::setSystemPathVariable(const QString& value)
{
    qputenv("PATH", value.toLocal8Bit());
}

QStringList QtPathVariable::splitPathList(const QString& list)
{
    return list.split(QDir::listSeparator(), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString QtPathVariable::joinPathList(const QStringList& folders)
{
    return folders.join(QDir::listSeparator());
}

// For "/a:/x:/b" and "/c:/x:/d" the shared entry is "/x": its group becomes /a, /c and the end
// group /b, /d, which gives "/a:/c:/x:/b:/d".
QString QtPathVariable::mergePathLists(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    const QStringList a = splitPathList(first);
    const QStringList b = splitPathList(second);
    const QSet<QString> inSecond(b.cbegin(), b.cend());
    QSet<QString> shared;
    for (const QString& e : a) {
        if (inSecond.contains(e))
            shared.insert(e);
    }
    if (shared.isEmpty())
        return first + QDir::listSeparator() + second;

    // The shared entries anchor the groups of entries that stood before them;
    // the empty anchor at the end takes what follows the last shared entry.
    QStringList anchors;
    QHash<QString, QStringList> groups;
    QStringList pending;
    for (const QString& e : a) {
        if (e.isEmpty())
            continue;
        if (!shared.contains(e)) {
            pending << e;
            continue;
        }
        anchors << e;
        groups[e] += pending;
        pending.clear();
    }
    // The empty key cannot clash with a real entry, because both loops skip empty ones.
    const QString last;
    anchors << last;
    groups[last] += pending;
    pending.clear();
    for (const QString& e : b) {
        if (e.isEmpty())
            continue;
        if (!shared.contains(e)) {
            pending << e;
            continue;
        }
        groups[e] += pending;
        pending.clear();
    }
    groups[last] += pending;

    QStringList result;
    for (int i = 0; i < anchors.size(); ++i) {
        result += groups.value(anchors.at(i));
        // The end anchor is only a marker; writing it would leave an empty entry at the end of the
        // list.
        if (i + 1 < anchors.size())
            result << anchors.at(i);
    }
    return joinPathList(result);
}

QString QtPathVariable::findFileInPathEnv(const QString& name)
{
    // The name is not checked here, so a non-empty result does not prove that an absolute path
    // exists.
    if (QDir::isAbsolutePath(name))
        return name;
    for (const QString& folder : QtPathEnv::pathEnvFolders()) {
        const QString candidate = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
        const QFileInfo info(candidate);
        if (info.exists() && !info.isDir())
            return candidate;
    }
    return QString();
}
