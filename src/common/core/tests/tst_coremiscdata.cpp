#include <QtTest>

#include "appdbbackupverify.h"
#include "appdownloadidreservation.h"
#include "appmiscdata.h"
#include "appstoredsecret.h"
#include "coretestdb.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/db/qtappsettingssqltable.h"
#include "testlogcapture.h"

// The application's misc data on a real SQLite file, and the test of a
// backup copy that the backup manager relies on.
class TstCoreMiscData : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void emptyTableGivesDefaults();
    void unconvertibleRowsGiveDefaults();
    void taskMarks();
    void pairedWritesShareOneTransaction();
    void downloadIdsAreReservedABlockAhead();
    void remoteControlSecretsAreCipheredAtRest();
    void backupVerify_data();
    void backupVerify();
    void backupVerifyLeavesRunningDatabase();

private:
    QSharedPointer<MultiThreadedSqlDatabaseManager> openDb(const QString& path = QString());

    QTemporaryDir m_dir;
    QString m_path;
};

void TstCoreMiscData::init()
{
    static int n = 0;
    m_path = m_dir.filePath(QStringLiteral("misc%1.sqlite").arg(++n));
}

QSharedPointer<MultiThreadedSqlDatabaseManager> TstCoreMiscData::openDb(const QString& path)
{
    static int n = 0;
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path.isEmpty() ? m_path : path,
                                                                      QStringLiteral("m%1").arg(++n));
    db->openDatabase();
    return db;
}

// Adds of one to three ids at a time: a write a block of ids, and what a start right after any
// add would read (as after a kill) is above every id added.
void TstCoreMiscData::downloadIdsAreReservedABlockAhead()
{
    const auto db = openDb();
    const auto misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    misc->setNextDownloadId(1);
    const CoreTestCommitCounter commits(*db);
    AppDownloadIdReservation reservation(misc);
    qint64 next = 1;
    for (int add = 0; add < 3000; ++add) {
        QList<qint64> ids;
        for (int n = 0; n <= add % 3; ++n)
            ids.append(next++);
        reservation.added(ids);
        if (add % 250 == 0 || add == 2999) {
            AppMiscData restarted(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb(m_path)));
            QVERIFY2(restarted.nextDownloadId() > ids.last(), qPrintable(QString::number(add)));
        }
    }
    QCOMPARE(next, qint64(6001));
    QCOMPARE(reservation.writes(), 6);
    QCOMPARE(commits.commits(), 6);
    reservation.added({});
    reservation.added({next - 1});
    QCOMPARE(reservation.writes(), 6);
}

void TstCoreMiscData::emptyTableGivesDefaults()
{
    AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb()));
    QCOMPARE(misc.devicePixelRatio(), 1.0);
    QCOMPARE(misc.lastWebBrowser().first, -1);
    QVERIFY(!misc.lastWebBrowser().second.isValid());
    QVERIFY(misc.lastWebBrowserUserAgent().first.isEmpty());
    for (bool flag : {misc.appInstalled(), misc.appLegacyQSettingsImported(), misc.appLegacyScheduleImported(),
                      misc.dontRequestAppReview(), misc.enableShowDonate()})
        QVERIFY(!flag);
    for (const QDateTime& t : {misc.lastAppReviewRequestTime(), misc.lastAppSuccUpdCheckImitationTime(),
                               misc.mainWindowLastTimeShown(), misc.pluginsLastUpdateTime(),
                               misc.scheduledDonateDialogTime()})
        QVERIFY(!t.isValid());
    QCOMPARE(misc.nextDownloadId(), 0);
    QCOMPARE(misc.postInstUrlOpened(), 0);
    QVERIFY(!misc.pluginsBannersState().isValid());
    QVERIFY(misc.recentFolders().isEmpty());
    QVERIFY(misc.remoteControlPassword().isEmpty());
    QVERIFY(misc.remoteControlPeerKey().isEmpty());
    QVERIFY(misc.uuid().isEmpty());
    QVERIFY(!misc.isThisMachineTaskPerformed(-1));
    QVERIFY(!misc.isThisVersionTaskPerformed(-1));
}

void TstCoreMiscData::unconvertibleRowsGiveDefaults()
{
    auto table = QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb());
    QVERIFY(table->write("devicePixelRatio", "wide"));
    QVERIFY(table->write("lastWebBrowser", "firefox"));
    QVERIFY(table->write("nextDownloadId", QStringList{"x"}));
    QVERIFY(table->write("appInstalled", "maybe"));
    QVERIFY(table->write("lastWebBrowserTime", "yesterday"));
    AppMiscData misc(table);
    QCOMPARE(misc.devicePixelRatio(), 1.0);
    QCOMPARE(misc.lastWebBrowser().first, -1);
    QVERIFY(!misc.lastWebBrowser().second.isValid());
    QCOMPARE(misc.nextDownloadId(), 0);
    QVERIFY(!misc.appInstalled());

    misc.setPluginsBannersState(QVariant());
    QVERIFY(!misc.pluginsBannersState().isValid());
}

void TstCoreMiscData::taskMarks()
{
    {
        AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb()));
        misc.addThisVersionTaskPerformed(AppMiscData::TaskResetFinishedDownloadsPriorities);
        misc.addThisVersionTaskPerformed(AppMiscData::TaskPortableProgramFolder);
        misc.addThisMachineTaskPerformed(AppMiscData::TaskUiUpdatedBanner);
    }
    AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb()));
    QVERIFY(misc.isThisVersionTaskPerformed(AppMiscData::TaskResetFinishedDownloadsPriorities));
    QVERIFY(misc.isThisVersionTaskPerformed(AppMiscData::TaskPortableProgramFolder));
    QVERIFY(misc.isThisVersionTaskPerformed(0x1 | 0x8)); // any bit of the mask
    QVERIFY(!misc.isThisVersionTaskPerformed(0x1 | 0x2));
    QVERIFY(misc.isThisMachineTaskPerformed(AppMiscData::TaskUiUpdatedBanner));
    QVERIFY(!misc.isThisMachineTaskPerformed(AppMiscData::TaskResetFinishedDownloadsPriorities));

    misc.resetThisVersionTasksPerformed();
    QVERIFY(!misc.isThisVersionTaskPerformed(-1));
    QVERIFY(misc.isThisMachineTaskPerformed(AppMiscData::TaskUiUpdatedBanner));
    misc.setThisVersionTasksPerformed(Q_INT64_C(0x100000000));
    QVERIFY(!misc.isThisVersionTaskPerformed(0x40));
}

void TstCoreMiscData::pairedWritesShareOneTransaction()
{
    auto db = openDb();
    AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db));
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    CoreTestCommitCounter counter(*db);
    misc.setLastWebBrowser(2, when);
    QCOMPARE(counter.commits(), 1);
    misc.setLastWebBrowserUserAgent("UA/2", when);
    QCOMPARE(counter.commits(), 2);
    misc.setAppInstalled(true);
    misc.setNextDownloadId(7);
    QCOMPARE(counter.commits(), 4);

    AppMiscData reread(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb()));
    QCOMPARE(reread.lastWebBrowser(), std::make_pair(2, when));
    QCOMPARE(reread.lastWebBrowserUserAgent(), std::make_pair(QStringLiteral("UA/2"), when));
}

void TstCoreMiscData::remoteControlSecretsAreCipheredAtRest()
{
    TestLogCapture log;
    const QByteArray pem = "-----BEGIN PRIVATE KEY-----\nMIIBVQIBADANBgkq\n-----END PRIVATE KEY-----\n";
    {
        AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb()));
        misc.setRemoteControlPassword("pairing-pw");
        misc.setRemoteControlPeerKey(pem);
        QCOMPARE(misc.remoteControlPassword(), QStringLiteral("pairing-pw"));
    }
    auto raw = QtAppMiscDataSqlTable(openDb()).readAll();
    QVERIFY(AppStoredSecret::isProtected(raw.value("remoteControlPassword").toString()));
    QVERIFY(AppStoredSecret::isProtected(raw.value("remoteControlPeerKey").toString()));
    QVERIFY(!raw.value("remoteControlPeerKey").toString().contains("PRIVATE"));

    {
        QtAppMiscDataSqlTable table(openDb());
        QVERIFY(table.write("remoteControlPeerCert", QByteArray("CERT")));
    }
    AppMiscData misc(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(openDb()));
    QCOMPARE(misc.remoteControlPassword(), QStringLiteral("pairing-pw"));
    QCOMPARE(misc.remoteControlPeerKey(), pem);
    QCOMPARE(misc.remoteControlPeerCert(), QByteArray("CERT"));

    // Rows of an older version, in the clear, and a damaged one.
    auto table = misc.table();
    QVERIFY(table->write("remoteControlPassword", "old-pw"));
    QVERIFY(table->write("remoteControlPeerKey", pem));
    QCOMPARE(misc.remoteControlPassword(), QStringLiteral("old-pw"));
    QCOMPARE(misc.remoteControlPeerKey(), pem);
    QVERIFY(table->write("remoteControlPassword", "vltsecret1:not base64!"));
    QCOMPARE(misc.remoteControlPassword(), QString());
    QCOMPARE(log.text().count("does not decipher"), 1);
    QVERIFY(!log.text().contains("pairing-pw"));
}

void TstCoreMiscData::backupVerify_data()
{
    QTest::addColumn<bool>("miscRow");
    QTest::addColumn<bool>("settingsRow");
    QTest::addColumn<bool>("good");
    QTest::newRow("empty tables") << false << false << false;
    QTest::newRow("settings rows alone") << false << true << true;
    QTest::newRow("misc rows alone") << true << false << true;
}

void TstCoreMiscData::backupVerify()
{
    QFETCH(bool, miscRow);
    QFETCH(bool, settingsRow);
    QFETCH(bool, good);
    {
        auto db = openDb();
        QtAppMiscDataSqlTable misc(db);
        QtAppSettingsSqlTable settings(db);
        if (miscRow)
            QVERIFY(misc.write("uuid", "x"));
        if (settingsRow)
            QVERIFY(settings.write("SortBy", "2"));
    }
    QCOMPARE(AppDbBackupVerify().verify(m_path), good);
}

void TstCoreMiscData::backupVerifyLeavesRunningDatabase()
{
    const QString backup = m_dir.filePath("backup-of-running.sqlite");
    {
        auto db = openDb(backup);
        QVERIFY(QtAppSettingsSqlTable(db).write("SortBy", "2"));
    }
    auto running = openDb();
    QtAppSettingsSqlTable table(running);
    QVERIFY(table.write("SortBy", "3"));
    const QStringList connections = QSqlDatabase::connectionNames();

    QVERIFY(AppDbBackupVerify().verify(backup));
    QCOMPARE(QSqlDatabase::connectionNames(), connections);
    QVERIFY(running->isOpen());
    QVERIFY(table.write("SortAscendingOrder", "1"));
    QCOMPARE(table.readAll().value("SortBy"), QStringLiteral("3"));

    QFile damaged(m_dir.filePath("damaged.sqlite"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    QVERIFY(!AppDbBackupVerify().verify(damaged.fileName()));
    QCOMPARE(QSqlDatabase::connectionNames(), connections);
}

QTEST_GUILESS_MAIN(TstCoreMiscData)
#include "tst_coremiscdata.moc"
