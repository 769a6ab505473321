#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSharedPointer>
#include <QStandardPaths>
#include <QtGlobal>
#include <unistd.h>

#include "commonappcorehelper.h"
#include "testhomes.h"

// Where the first start writes the host's manifests, below the home folder.
inline const QString ChromiumManifest = QStringLiteral(".config/chromium/NativeMessagingHosts/org.veltrane.browserhost.json");
inline const QString FirefoxManifest = QStringLiteral(".mozilla/native-messaging-hosts/org.veltrane.browserhost.json");

// Points HOME and the XDG folders into a test's temporary folder, so that no
// test touches the user's own browsers, settings or associations.
inline void desktopTestUseHome(const QString& home)
{
    removeHomeAtExit(home);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath(".config").toUtf8());
    qputenv("XDG_DATA_HOME", QDir(home).filePath(".local/share").toUtf8());
    QStandardPaths::setTestModeEnabled(false);
}

// The core of a run whose program folder is `programDir`.
inline QSharedPointer<CommonAppCoreHelper> desktopTestCore(const QString& programDir)
{
    CommonAppCoreHelper::Environment environment;
    environment.programDir = programDir;
    return QSharedPointer<CommonAppCoreHelper>::create(QDateTime::currentDateTimeUtc(), false, false, false,
                                                       environment);
}

inline QByteArray desktopTestRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool desktopTestWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A home with Chromium's and Firefox's profile folders only, and the
// program's folder "program" where `browserhost` would stand.
inline bool desktopTestMakeBrowserProfiles(const QString& home)
{
    const QDir dir(home);
    return dir.mkpath(QStringLiteral(".config/chromium")) && dir.mkpath(QStringLiteral(".mozilla"))
        && dir.mkpath(QStringLiteral("program"));
}

// Makes `folder` refuse new entries (lock) or take them again. Root ignores
// permissions, so it also sets the immutable flag where the file system has
// one. False when the folder still takes a new file.
inline bool desktopTestLockFolder(const QString& folder, bool lock)
{
    if (::geteuid() == 0)
        QProcess::execute(QStringLiteral("chattr"), {lock ? QStringLiteral("+i") : QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, lock ? QFile::ReadOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!lock)
        return true;
    QFile probe(QDir(folder).filePath(QStringLiteral(".probe")));
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.close();
    probe.remove();
    desktopTestLockFolder(folder, false);
    return false;
}

// Takes a folder's lock back however the test ends, so that its temporary
// home can go.
struct DesktopTestFolderLock
{
    QString folder;
    ~DesktopTestFolderLock()
    {
        if (!folder.isEmpty())
            desktopTestLockFolder(folder, false);
    }
};
