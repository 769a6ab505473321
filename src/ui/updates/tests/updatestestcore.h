/*
 * Provides the data that update tests work on: a core helper with a real database in a temporary
 * home, and download records filled by hand. The two structs are independent of each other. In
 * UpdatesCoreRun the order counts: the environment and settings.ini must be ready before the
 * helper is created, because the helper finds its folders and services through them.
 */
#pragma once

#include "loopbackservicesaddress.h"

#include <QTemporaryDir>
#include <QTest>

#include "appguicoreenvironment.h"
#include "switchedfrontendloadmanager.h"
#include "appmiscdata.h"
#include "commonappcorehelper.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "testhomes.h"
#include "updates/statstosendwithautoupdate.h"

// One run's core helper on the data folder of a temporary home: a real
// database with its misc data, settings.ini and the settings manager.
struct UpdatesCoreRun
{
    QSharedPointer<CommonAppCoreHelper> helper;

    UpdatesCoreRun(const QTemporaryDir& home, const QDateTime& start = QDateTime::currentDateTime())
    {
        removeHomeAtExit(home.path());
        // These variables hold for the whole process, so a second run moves the home for
        // everything that looks it up afterwards.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        // The helper reads its own data folder's settings: the test's services go there.
        if (!LoopbackServicesAddress::lastScratchBaseUrl().isEmpty())
            LoopbackServicesAddress::writeSetting(QtAppConfigBase().localDataDir().filePath("settings.ini"),
                                                  LoopbackServicesAddress::lastScratchBaseUrl());
        CommonAppCoreHelper::Environment environment;
        environment.programDir = home.filePath("program");
        helper = QSharedPointer<CommonAppCoreHelper>::create(start, false, false, false,
                                                            AppGuiCoreEnvironment::withWindows(environment));
        helper->setLaunchMode(AppLaunchMode::allInOne());
        helper->parseCommandLine();
        // Comes last: the launch mode and the command line are settled before the database is
        // opened.
        QVERIFY(helper->loadDatabase(true));
    }
};

// The frontend's records: keepers and a tracker, filled by the test.
struct UpdatesDownloads
{
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    // Built from the two keepers above, so it must stay declared after them: members are
    // initialised in the order of declaration.
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, runTime, nullptr, AbstractDownloadsTracker::ExcludeFn());

    // Without failedAt the record has no error. With a valid time it gets a fixed test error dated
    // to that moment, so add(1, "m", t) is a plain download and add(1, "m", t, 1, t2) one that
    // failed at t2.
    void add(qint64 id, const QString& module, const QDateTime& created, int createdBy = 1,
             const QDateTime& failedAt = QDateTime())
    {
        auto record = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        record->moduleUid = module;
        record->creationTime = created;
        record->createdBy = createdBy;
        if (failedAt.isValid()) {
            record->lastError = AbstractError(7, "GenericError", "test,1");
            record->lastErrorTime = failedAt;
        }
        infos->add(id, *record);
    }
};
