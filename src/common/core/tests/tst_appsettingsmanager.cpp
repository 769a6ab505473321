/*
 * Checks what AppSettingsManager returns when nothing is stored, what it writes and announces, and
 * how passwords look in the table. init() picks a new database path for each run, and openDb()
 * opens that path anew on each call, so rows() shows what reached the file and not what a manager
 * holds in memory. The mark-of-the-web default depends on a policy ini file, which tests change
 * through writePolicy() while a manager is alive.
 */
#include <QtTest>
#include "coretesthome.h"
#include <QSignalSpy>
#include <QStandardPaths>

#include "appsettingsmanager.h"
#include "appstoredsecret.h"
#include "dmcoresettingskeys.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappsettingssqltable.h"
#include "qt/misc/portablepathsmapper.h"
#include "testlogcapture.h"

// The application's settings store on a real SQLite file: its defaults, the
// mark-of-the-web policy, what it writes and the secrets it keeps.
class TstAppSettingsManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void notableDefaults();
    void downloadPathDefault();
    void attachmentsPolicy_data();
    void attachmentsPolicy();
    void storedValueWinsAndResetAsksPolicyAgain();
    void equalWriteStoresAndEmitsNothing();
    void protectedNames();
    void proxyPasswordIsCipheredAtRest();
    void oldClearAndDamagedRows();

private:
    QSharedPointer<AbstractSqlDatabaseManager> openDb();
    QHash<QString, QString> rows();
    void writePolicy(const QString& value);

    QTemporaryDir m_home;
    QString m_dbPath;
};

namespace {

QString appKey(AppSettings::Setting s)
{
    return AppSettings::settingName(s);
}

QString dmKey(DmCoreSettings::Setting s)
{
    return DmCoreSettingsKeys::name(s);
}

} // namespace

void TstAppSettingsManager::initTestCase()
{
    QVERIFY(m_home.isValid());
    coreTestUseHome(m_home.path());
}

// Only chooses the path; the database is opened when a test calls openDb(). The policy file has
// one fixed place, so it is removed here to keep one row's policy out of the next.
void TstAppSettingsManager::init()
{
    static int n = 0;
    m_dbPath = m_home.filePath(QStringLiteral("db%1.sqlite").arg(++n));
    QFile::remove(AppSettingsManager::attachmentsPolicyFilePath());
}

QSharedPointer<AbstractSqlDatabaseManager> TstAppSettingsManager::openDb()
{
    // Separate from the counter in init(). A test may hold several databases open on the same
    // file, for example when it calls rows() while its manager is alive, and each gets a name of
    // its own.
    static int n = 0;
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_dbPath, QStringLiteral("s%1").arg(++n));
    db->openDatabase();
    return db;
}

// Reads through the table class, not the manager, so values come back as they are stored,
// passwords still ciphered.
QHash<QString, QString> TstAppSettingsManager::rows()
{
    return QtAppSettingsSqlTable(openDb()).readAll();
}

void TstAppSettingsManager::writePolicy(const QString& value)
{
    QSettings policy(AppSettingsManager::attachmentsPolicyFilePath(), QSettings::IniFormat);
    // Null means that the policy has no value at all; an empty but non-null string would be
    // written as a value.
    if (value.isNull())
        policy.remove("Attachments/SaveZoneInformation");
    else
        policy.setValue("Attachments/SaveZoneInformation", value);
    // QSettings may delay its writing. Without sync() the manager could read the old policy, and
    // status() wouldn't yet report a write error.
    policy.sync();
    QCOMPARE(policy.status(), QSettings::NoError);
}

void TstAppSettingsManager::notableDefaults()
{
    AppSettingsManager s(openDb(), nullptr);
    // toInt() gives 0 for text that isn't a number, so an empty value counts as off, just like
    // "0".
    const auto on = [&s](const QString& k) { return s.value(k).toInt(nullptr, 10) != 0; };
    // No default: empty text, read as off.
    for (auto k : {AppSettings::NotifyOfFailedDownloads, AppSettings::EnableSoundNotifications,
                   AppSettings::ForceSilentDownloadsFromTorrentFolder}) {
        QCOMPARE(s.value(appKey(k)), QString());
        QVERIFY(!on(appKey(k)));
    }
    for (auto k : {AppSettings::NotifyOfAddedDownloads, AppSettings::NotifyOfFinishedDownloads,
                   AppSettings::NotifyOfDownloadsWhenAppInactiveOnly})
        QVERIFY(on(appKey(k)));
    QCOMPARE(s.value(dmKey(DmCoreSettings::ScheduleForNewDownloads)), QStringLiteral("127:360:600"));
    QCOMPARE(s.value(appKey(AppSettings::NetworkProxyMode)), QStringLiteral("1"));
    // Splitting at single spaces keeps empty parts, so a doubled or trailing space in the list
    // would also change the count.
    QCOMPARE(s.value(appKey(AppSettings::WbDownloadsUnwantedHostsList)).split(' ').size(), 8);
    QCOMPARE(s.value(dmKey(DmCoreSettings::AntivirusArgs)), QStringLiteral("%path%"));
    QCOMPARE(s.value(dmKey(DmCoreSettings::UnacceptablySlowSpeedInterval)), QStringLiteral("600"));
    for (auto k : {DmCoreSettings::FixedDownloadPath, DmCoreSettings::AntivirusPath, DmCoreSettings::MaxDownloads})
        QCOMPARE(s.value(dmKey(k)), QString());
    QVERIFY(rows().isEmpty()); // defaults never reach the table
}

// The default download folder is a plain path without a mapper and a portable form with one.
void TstAppSettingsManager::downloadPathDefault()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Confirms that the temporary home is in effect. Otherwise the defaults compared below would
    // point into the real user's folders.
    QVERIFY(downloads.startsWith(m_home.path()));
    {
        AppSettingsManager s(openDb(), nullptr);
        QCOMPARE(s.value(dmKey(DmCoreSettings::DefaultDownloadPath)), downloads);
    }
    auto mapper = QSharedPointer<PortablePathsMapper>::create(true);
    AppSettingsManager portable(openDb(), mapper);
    const QString stored = portable.value(dmKey(DmCoreSettings::DefaultDownloadPath));
    QCOMPARE(stored, mapper->mapToPortable(downloads));
    // These two checks keep the comparison above meaningful: it would also hold if the mapper
    // handed the path back unchanged.
    QVERIFY(stored.contains("sysdownloadloc"));
    QVERIFY(!stored.startsWith('/'));
}

void TstAppSettingsManager::attachmentsPolicy_data()
{
    // The setting is the reverse of the policy: only a number other than zero turns it off. So "2"
    // reads as "0", while "yes" is no number and reads as "1", the same as no policy.
    QTest::addColumn<QString>("policy"); // null: no value
    QTest::addColumn<QString>("reads");
    QTest::newRow("absent") << QString() << "1";
    QTest::newRow("zero") << "0" << "1";
    QTest::newRow("non-zero") << "2" << "0";
    QTest::newRow("not a number") << "yes" << "1";
}

void TstAppSettingsManager::attachmentsPolicy()
{
    QFETCH(QString, policy);
    QFETCH(QString, reads);
    writePolicy(policy);
    AppSettingsManager s(openDb(), nullptr);
    QCOMPARE(s.value(dmKey(DmCoreSettings::SetMarkOfTheWeb)), reads);
}

// Follows one setting through its sources: the policy decides while nothing is stored, a stored
// value hides the policy, and a reset uncovers it again.
void TstAppSettingsManager::storedValueWinsAndResetAsksPolicyAgain()
{
    const QString key = dmKey(DmCoreSettings::SetMarkOfTheWeb);
    AppSettingsManager s(openDb(), nullptr);
    QCOMPARE(s.value(key), QStringLiteral("1"));
    writePolicy("1"); // the getter asks on every read
    QCOMPARE(s.value(key), QStringLiteral("0"));
    // The value in effect is "0" at this point, so "1" is a change and gets stored. Written before
    // the policy was set, it would have equalled the default and left no row.
    s.setValue(key, QStringLiteral("1"));
    QCOMPARE(s.value(key), QStringLiteral("1"));
    QCOMPARE(rows().value(key), QStringLiteral("1"));
    s.resetToDefaults();
    QCOMPARE(s.value(key), QStringLiteral("0"));
    writePolicy(QString());
    QCOMPARE(s.value(key), QStringLiteral("1"));
}

// A write is compared with the value in effect, defaults included. These three settings default to
// "1", so writing "1" creates no row and no signal.
void TstAppSettingsManager::equalWriteStoresAndEmitsNothing()
{
    AppSettingsManager s(openDb(), nullptr);
    QSignalSpy changed(&s, &QtAppAbstractSettingsManager::valuesChanged);
    s.setValue(appKey(AppSettings::CheckUpdatesAutomatically), QStringLiteral("1"));
    s.setValues({{appKey(AppSettings::SortBy), "1"}, {dmKey(DmCoreSettings::BtEnableDht), "1"}});
    QCOMPARE(changed.count(), 0);
    QVERIFY(rows().isEmpty());
    s.setValue(appKey(AppSettings::CheckUpdatesAutomatically), QStringLiteral("0"));
    QCOMPARE(changed.count(), 1);
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(rows(), (QHash<QString, QString>{{appKey(AppSettings::CheckUpdatesAutomatically), "0"}}));
}

void TstAppSettingsManager::protectedNames()
{
    const QSet<QString> expected{"AntivirusUid",
                                 "AntivirusPath",
                                 "AntivirusArgs",
                                 "LaunchExternalAppOnDownloadCompletion",
                                 "LaunchExternalAppOnDownloadCompletion_AppPath",
                                 "LaunchExternalAppOnDownloadCompletion_AppArgsTemplate"};
    // Compares the whole set, so a name added to or removed from the protected list has to be
    // changed here too.
    QCOMPARE(settingsProtectedFromRemoteAccess(), expected);
}

void TstAppSettingsManager::proxyPasswordIsCipheredAtRest()
{
    // Starts before the first manager exists, so that the check at the end covers writing,
    // ciphering and reading back.
    TestLogCapture log;
    const QString key = appKey(AppSettings::Http_ProxyPwd);
    // The accented letter checks that text beyond ASCII survives ciphering. The searches below use
    // the part before it, which has the same bytes in Latin-1 and UTF-8.
    const QString secret = QStringLiteral("s3cr\u00e9t-pw");
    {
        AppSettingsManager s(openDb(), nullptr);
        QSignalSpy changed(&s, &QtAppAbstractSettingsManager::valuesChanged);
        s.setValues({{appKey(AppSettings::Http_ProxyHost), "proxy.example"}, {key, secret}});
        QCOMPARE(s.value(key), secret);
        // Two values passed in one setValues() call are announced by one signal.
        QCOMPARE(changed.count(), 1);
    }
    const auto stored = rows();
    QCOMPARE(stored.value(appKey(AppSettings::Http_ProxyHost)), QStringLiteral("proxy.example"));
    QVERIFY(AppStoredSecret::isProtected(stored.value(key)));
    QVERIFY(!stored.value(key).contains("s3cr"));
    // Looks at the whole database file and not just the row, since clear text could also remain
    // elsewhere in it.
    QFile raw(m_dbPath);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(!raw.readAll().contains("s3cr"));

    // A second manager on a newly opened database can't have the password in memory, so it has to
    // decipher the stored row.
    AppSettingsManager again(openDb(), nullptr);
    QCOMPARE(again.value(key), secret);
    QVERIFY(!log.text().contains("s3cr"));
}

void TstAppSettingsManager::oldClearAndDamagedRows()
{
    {
        // Writing through the table goes round the ciphering that the manager does, which is how
        // these two rows get into the database as they stand.
        QtAppSettingsSqlTable table(openDb());
        QVERIFY(table.write(appKey(AppSettings::Socks5_ProxyPwd), "old-clear"));
        QVERIFY(table.write(appKey(AppSettings::Ftp_ProxyPwd), "vltsecret1:AAAA"));
    }
    // Placed before the manager is created, so the message is caught whether it comes from loading
    // or from value().
    TestLogCapture log;
    AppSettingsManager s(openDb(), nullptr);
    QCOMPARE(s.value(appKey(AppSettings::Socks5_ProxyPwd)), QStringLiteral("old-clear"));
    // A damaged secret reads as empty and is logged once; neither the stored text nor an error
    // reaches the caller.
    QCOMPARE(s.value(appKey(AppSettings::Ftp_ProxyPwd)), QString());
    QCOMPARE(log.text().count("does not decipher"), 1);
    // Rewriting an old clear row protects it.
    s.setValue(appKey(AppSettings::Socks5_ProxyPwd), QStringLiteral("new"));
    QVERIFY(AppStoredSecret::isProtected(rows().value(appKey(AppSettings::Socks5_ProxyPwd))));
}

// No widgets or windows are involved, so the core application is enough.
QTEST_GUILESS_MAIN(TstAppSettingsManager)
#include "tst_appsettingsmanager.moc"
