#pragma once

#include <QDir>
#include <QtGlobal>

// Points HOME and the XDG folders into a test's temporary folder, so that no
// test reads or writes the user's own settings and data.
inline void coreTestUseHome(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home).filePath("data").toUtf8());
}
