#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSharedPointer>
#include <QStandardPaths>
#include <QtGlobal>

#include "commonappcorehelper.h"

// Where the first start writes the host's manifests, below the home folder.
inline const QString ChromiumManifest = QStringLiteral(".config/chromium/NativeMessagingHosts/org.veltrane.browserhost.json");
inline const QString FirefoxManifest = QStringLiteral(".mozilla/native-messaging-hosts/org.veltrane.browserhost.json");

// Points HOME and the XDG folders into a test's temporary folder, so that no
// test touches the user's own browsers, settings or associations.
inline void desktopTestUseHome(const QString& home)
{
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
