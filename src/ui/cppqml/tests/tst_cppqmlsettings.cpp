// App.settings over a real settings store, the engine's traffic-usage-modes
// object and a real "settings.ini".
#include "appnetworkproxysettingsapply.h"
#include "appqsettings.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "settings/cppqmlappsettings.h"
#include "settings/cppqmldmcoresettings.h"
#include "settings/cppqmlsettings.h"
#include "settings/cppqmltumsettings.h"
#include "settings/dmcoresettingskeys.h"
#include "testlogcapture.h"
#include "trafficusagemodessettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Declared so that each member finds what it is built from: tum needs store and ini needs dir. The
// facade comes last and is thus destroyed first, before the objects it works on.
struct SettingsFixture
{
    QTemporaryDir dir;
    QSharedPointer<QtAppSettingsInMemoryManager> store = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<TrafficUsageModesSettings> tum =
        QSharedPointer<TrafficUsageModesSettings>::create(store, false);
    QSharedPointer<AppQSettings> ini = QSharedPointer<AppQSettings>::create(dir.filePath("settings.ini"));
    std::unique_ptr<CppQmlSettings> facade;

    // The member initialisers have run by now, so the facade gets objects that already exist
    // rather than null pointers.
    SettingsFixture()
    {
        CppQmlSettings::Sources s;
        s.settings = store;
        s.trafficUsageModes = tum;
        s.qsettings = ini;
        facade = std::make_unique<CppQmlSettings>(s);
    }
    // The three accessors cast from a more general type and give null if the object is of another
    // class; the first test checks all of them before use.
    CppQmlAppSettings* app() const { return qobject_cast<CppQmlAppSettings*>(facade->app()); }
    CppQmlDmCoreSettings* dmcore() const { return qobject_cast<CppQmlDmCoreSettings*>(facade->dmcore()); }
    CppQmlTumSettings* tumFacade() const { return qobject_cast<CppQmlTumSettings*>(facade->tum()); }
};

} // namespace

class TestCppQmlSettings : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy keeps signal arguments as QVariant, which needs the type to be known to the
    // meta-type system. Runs before the tests, one of which reads a valuesChanged batch back.
    void initTestCase() { qRegisterMetaType<QtStringsPairVector>("QtStringsPairVector"); }

    void settingsAreNamedByTheFirstEnumeratorOfTheirValue()
    {
        SettingsFixture f;
        QVERIFY(f.app() && f.dmcore() && f.tumFacade());
        // Two enumerators can share a value, and the store key is the name declared first.
        // MaxDownloadSpeed is therefore read from "TumSettingsFirstValue", while
        // TumSettingsLastValue is read from "MaxURatio".
        f.store->setValues({{"TumSettingsFirstValue", "512"}, {"MaxURatio", "3"}}, "test");
        QCOMPARE(f.dmcore()->value(DmCoreSettings::MaxDownloadSpeed), QString("512"));
        QCOMPARE(f.dmcore()->value(DmCoreSettings::TumSettingsLastValue), QString("3"));

        f.app()->setValue(AppSettings::HideDockIcon, "1");
        QCOMPARE(f.store->value("HideDockIcon"), QString("1"));
        QCOMPARE(f.app()->value(AppSettings::HideDockIcon), QString("1"));

        // A value no enumerator has stores no setting named "", and says so.
        TestLogCapture log;
        QSignalSpy changed(f.store.get(), &QtAppAbstractSettingsManager::valuesChanged);
        // The casts give values outside the enumeration, one above and one below, for which no key
        // name can be found.
        f.app()->setValue(AppSettings::Setting(400), "x");
        f.dmcore()->setValue(DmCoreSettings::Setting(-3), "x");
        QCOMPARE(changed.count(), 0);
        // A failed name lookup gives an empty string, and this makes sure it was not used as a
        // key.
        QVERIFY(!f.store->values().contains(QString()));
        QCOMPARE(f.app()->value(AppSettings::Setting(400)), QString());
        // Polled, so the check does not depend on when the line reaches the capture.
        QTRY_VERIFY(log.text().contains("[CppQmlAppSettings]: no setting has the value 400"));
        QTRY_VERIFY(log.text().contains("[CppQmlDmCoreSettings]: no setting has the value -3"));
    }

    void burstOfChangesGivesOneChanged()
    {
        SettingsFixture f;
        QSignalSpy changed(f.facade.get(), &CppQmlSettings::changed);
        QSignalSpy nonDefault(f.facade.get(), &CppQmlSettings::hasNonDefaultValuesChanged);
        QVERIFY(!f.facade->hasNonDefaultValues());
        // With the default at "0", writing "1" to SortBy makes it a non-default value, which turns
        // hasNonDefaultValues() from false to true.
        f.store->setDefaultValue("SortBy", "0");
        f.app()->setValue(AppSettings::SortBy, "1");
        f.app()->setValue(AppSettings::SortAscendingOrder, "1");
        f.dmcore()->setValue(DmCoreSettings::MaxDownloads, "4");
        // Changes made through app() and dmcore() feed the same timer, so writes to both count as
        // one burst.
        QVERIFY(f.facade->changedTimer()->isActive());
        QCOMPARE(f.facade->changedTimer()->interval(), 100);
        // No event loop has run since the writes, so the timer cannot have fired yet.
        QCOMPARE(changed.count(), 0);
        // Returns at the first emission; 1000 ms leaves ten times the interval for a slow machine.
        QVERIFY(changed.wait(1000));
        QCOMPARE(changed.count(), 1);
        QVERIFY(f.facade->hasNonDefaultValues());
        // Three writes flip the flag once, so it is announced once.
        QCOMPARE(nonDefault.count(), 1);
    }

    void burstOfChangesGivesOneChangedOnADrivenTimer()
    {
        SettingsFixture f;
        QSignalSpy changed(f.facade.get(), &CppQmlSettings::changed);
        QTimer* timer = f.facade->changedTimer();
        // The test is the clock: the interval is out of reach, and the test fires it.
        timer->setInterval(std::chrono::hours(1));
        f.app()->setValue(AppSettings::SortBy, "1");
        f.app()->setValue(AppSettings::SortAscendingOrder, "1");
        f.dmcore()->setValue(DmCoreSettings::MaxDownloads, "4");
        QVERIFY(timer->isActive());
        // One hour is 3600000 ms. More than 3000000 left shows that the writes started the timer
        // with the interval set here instead of putting 100 ms back, and allows the test ten
        // minutes of delay.
        QVERIFY(timer->remainingTime() > 3000000);
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        // Stopped by hand to leave the timer as a fired single-shot one would be. timeout is a
        // private signal that outside code cannot emit directly, so it is invoked by name.
        timer->stop();
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);
        // Handling the timeout must not start the timer again, or changed would repeat without new
        // writes.
        QVERIFY(!timer->isActive());
        // A later change is a burst of its own.
        f.dmcore()->setValue(DmCoreSettings::MaxDownloads, "5");
        QVERIFY(timer->isActive());
        // Still one: the new burst waits for its own timeout.
        QCOMPARE(changed.count(), 1);
    }

    void manualProxyIsOneBatchAndItsPasswordsAreNotLogged()
    {
        // Created before the fixture, so it also catches what is logged while the objects are set
        // up.
        TestLogCapture log;
        SettingsFixture f;
        // Works on the same store during the change, so anything it logs about the proxy falls
        // under the checks below too.
        AppNetworkProxySettingsApply apply(f.store);
        QSignalSpy changed(f.store.get(), &QtAppAbstractSettingsManager::valuesChanged);
        QStringList args;
        // A different value per position makes a swapped argument visible. Positions 3 and 15 are
        // then replaced by the two passwords to search the log for.
        for (int i = 0; i < 16; ++i)
            args << QStringLiteral("v%1").arg(i);
        args[3] = "httpSecret1";
        args[15] = "socksSecret2";
        f.app()->setManualProxy(args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                args[9], args[10], args[11], args[12], args[13], args[14], args[15]);
        // All values arrive in one signal, so a listener does not act on a half-written proxy.
        QCOMPARE(changed.count(), 1);
        const auto batch = changed.at(0).at(0).value<QtStringsPairVector>();
        // Sixteen arguments plus the mode, which comes first and shifts the rest by one: args[0]
        // is at index 1 and args[15] at index 16.
        QCOMPARE(batch.size(), 17);
        QCOMPARE(batch[0], std::make_pair(QString("NetworkProxyMode"), QString("2")));
        QCOMPARE(batch[1], std::make_pair(QString("Http_ProxyHost"), QString("v0")));
        QCOMPARE(batch[16], std::make_pair(QString("Socks5_ProxyPwd"), QString("socksSecret2")));
        // Queued work may log as well, so it runs before the log is searched.
        QCoreApplication::processEvents();
        QVERIFY(!log.text().contains("httpSecret1"));
        QVERIFY(!log.text().contains("socksSecret2"));
    }

    void trafficModes()
    {
        SettingsFixture f;
        CppQmlTumSettings* tum = f.tumFacade();
        QSignalSpy modeChanged(tum, &CppQmlTumSettings::currentModeChanged);
        tum->setCurrentMode(TrafficUsageMode::Low);
        QCOMPARE(tum->currentMode(), TrafficUsageMode::Low);
        QCOMPARE(modeChanged.count(), 1);
        // Modes outside the range on either side are ignored: the current mode stays Low and no
        // signal is sent.
        tum->setCurrentMode(TrafficUsageMode::Mode(4));
        tum->setCurrentMode(TrafficUsageMode::Mode(-1));
        QCOMPARE(tum->currentMode(), TrafficUsageMode::Low);
        QCOMPARE(modeChanged.count(), 1);

        tum->setValue(TrafficUsageMode::Medium, DmCoreSettings::MaxConnections, "77");
        QCOMPARE(tum->value(TrafficUsageMode::Medium, DmCoreSettings::MaxConnections), QString("77"));

        // Only the per-mode limits, only non-empty values, only real modes.
        QSignalSpy stored(f.store.get(), &QtAppAbstractSettingsManager::valuesChanged);
        // Each of these three calls breaks one rule only: a setting that is not per mode, an empty
        // value, and a mode that does not exist. The spy was attached after the valid write, so
        // its count must stay at zero.
        tum->setValue(TrafficUsageMode::Medium, DmCoreSettings::DefaultDownloadPath, "/tmp");
        tum->setValue(TrafficUsageMode::Medium, DmCoreSettings::MaxConnections, QString());
        tum->setValue(TrafficUsageMode::Mode(7), DmCoreSettings::MaxConnections, "5");
        QCOMPARE(stored.count(), 0);
        // The empty write did not clear the earlier value.
        QCOMPARE(tum->value(TrafficUsageMode::Medium, DmCoreSettings::MaxConnections), QString("77"));
    }

    void boolsAndSchedules()
    {
        SettingsFixture f;
        const CppQmlSettings& s = *f.facade;
        // The text is read as a number and anything but zero is true, negatives included; text
        // that is no number is false.
        QVERIFY(!s.toBool("yes"));
        QVERIFY(s.toBool("2"));
        QVERIFY(!s.toBool("0"));
        QVERIFY(!s.toBool(""));
        QVERIFY(s.toBool("-1"));
        QCOMPARE(s.fromBool(true), QString("1"));
        QCOMPARE(s.fromBool(false), QString("0"));

        // Days must lie in 1 to 127 and times in 0 to 1440, the minutes of a day, both ends
        // included. Anything else gives an empty string rather than a clamped schedule.
        QCOMPARE(s.fromSchedule(0, 0, 60), QString());
        QCOMPARE(s.fromSchedule(128, 0, 60), QString());
        QCOMPARE(s.fromSchedule(1, 0, 1441), QString());
        QCOMPARE(s.fromSchedule(1, -1, 60), QString());
        QCOMPARE(s.fromSchedule(127, 0, 1440), QString("127:0:1440"));

        // A refused text gives a null variant, not an empty map. The list covers too few and too
        // many parts, zero or unreadable days, and times beyond either end.
        for (const char* bad : {"", "3:60", "0:0:0", "1:2:3:4", "x:0:60", "5:0:1441", "5:-1:60"})
            QVERIFY2(s.toSchedule(bad).isNull(), bad);
        // Times are minutes from midnight: 480 is 08:00 and 1020 is 17:00.
        const QVariantMap m = s.toSchedule("5:480:1020").toMap();
        QCOMPARE(m.value("days").toInt(), 5);
        QCOMPARE(m.value("fromTime").toInt(), 480);
        QCOMPARE(m.value("toTime").toInt(), 1020);
        // An unreadable number counts as 0. That is a valid time, so the schedule is accepted,
        // whereas 0 for the days is refused above.
        QCOMPARE(s.toSchedule("5:x:60").toMap().value("fromTime").toInt(), 0);
    }

    void argumentTemplatesAndBackupInterval()
    {
        SettingsFixture f;
        CppQmlSettings& s = *f.facade;
        // An empty result means valid; otherwise the text to show is returned. The place holder is
        // matched with its case, so "%PATH%" does not count.
        QCOMPARE(s.isValidExternalAppArgs("--open %path%"), QString());
        QCOMPARE(s.isValidExternalAppArgs("--open %PATH%"), QString("Missing %path% parameter."));
        QCOMPARE(s.isValidCustomAntivirusArgs("--scan %path%"), QString());
        QCOMPARE(s.isValidCustomAntivirusArgs("--scan"), QString("Missing %path% parameter."));

        QCOMPARE(s.dbBackupMinInterval(), AppQSettings::DefaultDatabaseBackupMinInterval);
        // The negative value is stored as -1, not as given.
        s.setDbBackupMinInterval(-7);
        QCOMPARE(s.dbBackupMinInterval(), -1);
        // QSettings delays its writes, so sync() puts the value on disk before a separate object
        // reads the file.
        f.ini->sync();
        QCOMPARE(QSettings(f.ini->filePath(), QSettings::IniFormat).value("databaseBackupMinInterval").toInt(), -1);
        s.setDbBackupMinInterval(600);
        QCOMPARE(s.dbBackupMinInterval(), 600);
    }
};

QTEST_GUILESS_MAIN(TestCppQmlSettings)
#include "tst_cppqmlsettings.moc"
