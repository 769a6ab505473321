#pragma once

#include <QStringList>

// The folders of the running program's PATH.
class QtPathEnv
{
public:
    QtPathEnv() = delete;

    // Entries exactly as written, empty ones skipped; an unset PATH gives none.
    static QStringList pathEnvFolders();
};
