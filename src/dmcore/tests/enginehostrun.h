#pragma once

// One run of the engine host over a temporary home: the core helper's data
// folder, settings and downloads folder all lie in it, so a second run over
// the same home plays a restart.

#include "dmcoreenginehost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

struct EngineHome
{
    QTemporaryDir dir;

    EngineHome()
    {
        qputenv("HOME", dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    }
    QString downloadsFolder() const { return dir.filePath("Downloads"); }

    // A module folder of the test's own with copies of the build's libraries.
    QString modulesFolder(const QStringList& libraries) const
    {
        const QString folder = dir.filePath("modules");
        QDir().mkpath(folder);
        for (const QString& library : libraries) {
            const QString name = "lib" + library + ".so";
            QFile::copy(qEnvironmentVariable("VLT_BIN_DIR") + "/" + name, folder + "/" + name);
        }
        return folder;
    }
    // The same with the test-only "downloadstorrent" that records its options.
    QString modulesFolderWithRecordingTorrent(const QStringList& libraries) const
    {
        const QString folder = modulesFolder(libraries);
        QFile::copy(qEnvironmentVariable("VLT_TEST_TORRENT_MODULE"), folder + "/libdownloadstorrent.so");
        return folder;
    }
};

inline std::unique_ptr<DmCoreEngineHost> makeEngineHost(const DmCoreEngineHost::Options& options)
{
    auto host = std::make_unique<DmCoreEngineHost>(options);
    if (!host->prepare())
        return nullptr;
    return host;
}
