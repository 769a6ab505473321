#pragma once

// What the tests over the real engine share: the web module loaded from its
// library by the engine's loader, with the module states in the database,
// and records written as the savers write them before a start.

#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadsmodulesinithelper.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadsmodulesstatessqlserializer.h"
#include "qt/db/downloads/abstractdownloadssqlserializer.h"
#include "qt/db/sqldatabasemanager.h"

#include <QFile>
#include <memory>

struct RealWebModules
{
    // The modules' factory makes downloads of the modules that factoryKeeper holds.
    RealWebModules(const QString& modulesFolder, const QSharedPointer<SqlDatabaseManager>& db,
                   const QSharedPointer<AbstractDownloadsModulesKeeper>& factoryKeeper)
        : statesSerializer(QSharedPointer<AbstractDownloadsModulesStatesSqlSerializer>::create(db)),
          factory(QSharedPointer<DownloadsSimpleFactory>::create(
              QSharedPointer<AbstractDownloadsModulesTools>::create(factoryKeeper), idCounter))
    {
        statesSerializer->loadAll();
        helper = std::make_unique<AbstractDownloadsModulesInitHelper>(
            statesSerializer, nullptr, QWeakPointer<QtFfmpegManager>(), nullptr, nullptr, nullptr, nullptr, factory,
            nullptr, loaded, nullptr, nullptr, QWeakPointer<QtCloneableObject>());
        helper->addProviders(AbstractDownloadsModulesInSharedLibsCollection(modulesFolder).providers());
        helper->initialize(true);
    }
    // The downloads the modules made must be gone by then.
    ~RealWebModules() { helper->initialize(false); }

    bool ready() const
    {
        return !helper->isInitializeRunning() && helper->keeper()->containsModule(QStringLiteral("downloadsweb"));
    }
    const QSharedPointer<AbstractDownloadsModulesKeeper>& keeper() const { return helper->keeper(); }

    static bool copyLibrary(const QString& folder)
    {
        return QFile::copy(qEnvironmentVariable("VLT_BIN_DIR") + QStringLiteral("/libdownloadsweb.so"),
                           folder + QStringLiteral("/libdownloadsweb.so"));
    }
    static void storeAsSaved(const QSharedPointer<SqlDatabaseManager>& db, qint64 id,
                             const AbstractDownloadPersistentInfo& info)
    {
        auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        AbstractDownloadsSqlSerializer serializer(keeper, db, nullptr);
        serializer.loadAll();
        keeper->add(id, info);
        serializer.saveAll();
    }

    QSharedPointer<std::atomic<qint64>> idCounter = QSharedPointer<std::atomic<qint64>>::create(100);
    QSharedPointer<AbstractDownloadsModulesStatesSqlSerializer> statesSerializer;
    QSharedPointer<AbstractDownloadsModulesKeeper> loaded = QSharedPointer<AbstractDownloadsModulesKeeper>::create();
    QSharedPointer<DownloadsSimpleFactory> factory;
    std::unique_ptr<AbstractDownloadsModulesInitHelper> helper;
};
