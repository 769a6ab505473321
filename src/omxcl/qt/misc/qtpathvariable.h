#pragma once

#include <QString>
#include <QStringList>

// The process PATH as a list of folders, and the program search that uses it.
// The list separator is the platform's (":" here).
class QtPathVariable
{
public:
    QtPathVariable() = delete;

    static QString systemPathVariable();
    static void setSystemPathVariable(const QString& value);
    // Empty entries are kept, so split and join give back the same text.
    static QStringList splitPathList(const QString& list);
    static QString joinPathList(const QStringList& folders);

    // Both lists in one, the entries they share kept once, in the first list's
    // order; each list's own entries stay before the shared entry they preceded.
    static QString mergePathLists(const QString& first, const QString& second);

    // An absolute name as it is; a relative one as the first existing file of
    // that name in the PATH folders, or empty.
    static QString findFileInPathEnv(const QString& name);
};
