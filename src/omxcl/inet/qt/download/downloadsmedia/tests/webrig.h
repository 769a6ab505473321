/*
 * Starts the engine's downloads modules for tests over a folder of links to chosen libraries, and
 * puts a recording factory in front of the engine's own. The constructor links the libraries,
 * starts initialization and waits for it; `started` then tells whether `factory` was set and may
 * be used. Requests made through that factory are noted and passed on, and the destructor lets go
 * of it before it takes the modules down.
 */
#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "networkcorefixture.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Forwards to the engine's factory and keeps each record it was handed.
class RecordsOfFactory : public AbstractDownloadsSimpleFactory
{
public:
    explicit RecordsOfFactory(QSharedPointer<AbstractDownloadsSimpleFactory> real) : m_real(std::move(real)) {}
    std::unique_ptr<AbstractDownload> createDownload(bool preferWeb, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override
    {
        // Recorded before forwarding, so a request that yields no download is kept as well.
        records.append(info);
        return m_real->createDownload(preferWeb, info, error, moduleUid, id, parent);
    }
    bool isModuleAvailable(const QString& uid) override { return m_real->isModuleAvailable(uid); }
    QList<AbstractDownloadPersistentInfo> records;

private:
    QSharedPointer<AbstractDownloadsSimpleFactory> m_real;
};

// The engine's downloads modules with the real libraries named (the web module
// by default), loaded by the engine's loader from a folder that holds only them.
struct WebRig
{
    explicit WebRig(const QStringList& libraries = {"libdownloadsweb.so"}) : core(dir.path())
    {
        for (const QString& name : libraries)
            QFile::link(qEnvironmentVariable("VLT_BIN_DIR") + "/" + name, libs.filePath(name));
        modules.reset(new AbstractDownloadsModules(
            core.db, core.chief, QSharedPointer<AbstractDownloadsModules::IdCounter>::create(1), nullptr, {}, nullptr,
            nullptr, nullptr, nullptr, QSharedPointer<AbstractDownloadsModulesInSharedLibsCollection>::create(libs.path()),
            nullptr, nullptr, core.auth, core.sslErrors, nullptr, {}));
        modules->initialize(true);
        // Initialization can go on after the call returns, so events are processed for up to 60
        // seconds; the failure flag is read only once it has stopped running.
        started = QTest::qWaitFor([&] { return !modules->isInitializeRunning(); }, 60000) && !modules->initFailed(true);
        if (started)
            factory = QSharedPointer<RecordsOfFactory>::create(modules->simpleFactory());
    }
    ~WebRig()
    {
        // The wrapper shares ownership of the engine's factory, so it goes before the shutdown
        // begins.
        factory.reset();
        modules->initialize(false);
        QTest::qWaitFor([&] { return !modules->isInitializeRunning(); }, 60000);
    }
    // Declared before what depends on it: `core` is built from this path, and reverse destruction
    // order removes both folders only after the modules are gone.
    QTemporaryDir dir;
    QTemporaryDir libs;
    NetworkCoreFixture core;
    std::unique_ptr<AbstractDownloadsModules> modules;
    bool started = false;
    QSharedPointer<RecordsOfFactory> factory;
};

