#pragma once

#include "inet/qt/download/abstractdownloadsmodulesprovider.h"
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"
#include "networkcorefixture.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "testdatabase.h"

#include <QLibrary>
#include <QTest>

// The engine's downloads modules in a test: a fixed provider list, one
// database, the network core where a test needs it.
class PackFakeCollection : public AbstractDownloadsModulesProvidersCollection
{
public:
    QList<AbstractDownloadsModulesProvider*> providers() override
    {
        ++scans;
        return list;
    }
    QList<AbstractDownloadsModulesProvider*> list;
    int scans = 0;
};

// The module over one database, with the network core where a test needs it.
struct ModulesRig
{
    explicit ModulesRig(QSharedPointer<AbstractDownloadsModulesProvidersCollection> collection,
                        NetworkCoreFixture* core = nullptr, QSharedPointer<AbstractSqlDatabaseManager> db = {})
        : modules(db ? db : core ? core->db : database.db(), core ? core->chief : nullptr, counter, nullptr, {},
                  nullptr, nullptr, nullptr, nullptr, std::move(collection), nullptr, nullptr,
                  core ? core->auth : nullptr, core ? core->sslErrors : nullptr, nullptr, {})
    {
    }
    bool initialize(bool init)
    {
        modules.initialize(init);
        return QTest::qWaitFor([&] { return !modules.isInitializeRunning(); }, 60000) && !modules.initFailed(true);
    }

    TestDatabase database;
    QSharedPointer<AbstractDownloadsModules::IdCounter> counter =
        QSharedPointer<AbstractDownloadsModules::IdCounter>::create(100);
    AbstractDownloadsModules modules;
};

// A module library's provider through its entry; the library stays loaded.
struct EntryLoader
{
    explicit EntryLoader(const QString& path)
    {
        QLibrary library(path);
        using Entry = AbstractDownloadsModulesProvider* (*)(int);
        if (library.load()) {
            if (auto entry = reinterpret_cast<Entry>(library.resolve("downloadsModuleEntry")))
                provider = entry(53);
        }
    }
    AbstractDownloadsModulesProvider* provider = nullptr;
};

