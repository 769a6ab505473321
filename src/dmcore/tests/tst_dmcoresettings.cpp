/*
 * Checks how core settings turn into stored names and texts and how these read back. Keys covers
 * the names in both directions, with and without a traffic mode prefix, while Values covers the
 * texts: numbers, booleans, ratios, schedules, tracker lists and folders. Several tests run a text
 * through the plain converter first and then through a settings store in memory, so that parsing
 * and lookup are held to the same answer. Each store is local to one call, so nothing set for one
 * data row reaches the next.
 */
#include <QtTest>
#include <limits>
#include "dmcoresettingskeys.h"
#include "dmcoresettingsvalues.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/portablepathsmapper.h"

using Keys = DmCoreSettingsKeys;
using Values = DmCoreSettingsValues;

class TstDmCoreSettings : public QObject
{
    Q_OBJECT
private slots:
    void storedNames_data();
    void storedNames();
    void namesReadBack_data();
    void namesReadBack();
    void perModeNames();
    void keysWithoutDefaultReadEmpty();
    void numbersAndBooleans_data();
    void numbersAndBooleans();
    void ratios();
    void schedules_data();
    void schedules();
    void trackerLists();
    void foldersStoredPortable();
};

void TstDmCoreSettings::storedNames_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "DefaultDownloadPath";
    QTest::newRow("4 first of two") << 4 << "TumSettingsFirstValue";
    QTest::newRow("5") << 5 << "MaxUploadSpeed";
    QTest::newRow("9 first of two") << 9 << "MaxURatio";
    // Values 4 and 9 each carry two names, so a lookup by position in the enum instead of by value
    // would be two entries off here.
    QTest::newRow("10 after the alias") << 10 << "MaxAdditionalQueryInfoDownloads";
    QTest::newRow("15") << 15 << "CurrentTrafficUsageMode";
    QTest::newRow("54") << 54 << "SetMarkOfTheWeb";
    QTest::newRow("57 last") << 57 << "UnacceptablySlowSpeedInterval";
    QTest::newRow("58 no setting") << 58 << "";
    QTest::newRow("-1") << -1 << "";
}

void TstDmCoreSettings::storedNames()
{
    QFETCH(int, value);
    QFETCH(QString, name);
    QCOMPARE(Keys::name(value), name);
}

void TstDmCoreSettings::namesReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("value");
    // what a change notification may name
    QTest::newRow("stored 4") << "TumSettingsFirstValue" << 4;
    // Both names of a value are understood, though only one is written: name(4) gives
    // TumSettingsFirstValue, yet MaxDownloadSpeed reads back as 4 too.
    QTest::newRow("alias 4") << "MaxDownloadSpeed" << 4;
    QTest::newRow("stored 9") << "MaxURatio" << 9;
    QTest::newRow("alias 9") << "TumSettingsLastValue" << 9;
    QTest::newRow("13") << "TrafficLimitsCompliantMode" << 13;
    QTest::newRow("past the last") << "LastSettingValuePlus1" << -1;
    // The match is exact: a scope, another letter case or a mode prefix makes the name unknown,
    // and unknown is -1 because 0 is a real setting.
    QTest::newRow("scoped") << "DmCoreSettings::MaxURatio" << -1;
    QTest::newRow("other case") << "maxuratio" << -1;
    QTest::newRow("per-mode key") << "High_TumSettingsFirstValue" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TstDmCoreSettings::namesReadBack()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QCOMPARE(Keys::setting(name), value);
}

void TstDmCoreSettings::perModeNames()
{
    const QStringList expected = {"Snail_TumSettingsFirstValue", "Low_TumSettingsFirstValue",
                                  "Medium_TumSettingsFirstValue", "High_TumSettingsFirstValue"};
    for (int mode = TrafficUsageMode::Snail; mode <= TrafficUsageMode::High; ++mode) {
        QCOMPARE(Keys::perModeName(mode, DmCoreSettings::MaxDownloadSpeed), expected.at(mode));
        QCOMPARE(Keys::mode(Keys::modeName(mode)), mode);
    }
    // Setting 13 lies outside the 4 to 9 span of the TumSettings names and still gets its prefix,
    // so perModeName() does not limit itself to that span.
    QCOMPARE(Keys::perModeName(TrafficUsageMode::Low, DmCoreSettings::TrafficLimitsCompliantMode),
             QStringLiteral("Low_TrafficLimitsCompliantMode"));
    // If the setting name or the mode is unusable the whole key is empty, not a bare prefix like
    // Low_.
    QCOMPARE(Keys::perModeName(TrafficUsageMode::Low, QString()), QString());
    QCOMPARE(Keys::perModeName(7, DmCoreSettings::MaxDownloads), QString());
    QCOMPARE(Keys::mode(QStringLiteral("Turbo")), -1);
    QCOMPARE(Keys::mode(QString()), -1);
}

void TstDmCoreSettings::keysWithoutDefaultReadEmpty()
{
    QtAppSettingsInMemoryManager settings;
    // Only this setting gets a default, so the ones in the loop have neither value nor default,
    // and the check after the loop shows that a default does come through text().
    settings.setDefaultValue(Keys::name(DmCoreSettings::AntivirusArgs), QStringLiteral("%path%"));
    for (auto s : {DmCoreSettings::FixedDownloadPath, DmCoreSettings::AntivirusUid, DmCoreSettings::AntivirusPath,
                   DmCoreSettings::TrafficLimitsCompliantMode, DmCoreSettings::RestoreCurrentTrafficUsageModeAtStartup,
                   DmCoreSettings::AutoRestartFinishedDownloadIfRemoteResourceChanged}) {
        QCOMPARE(Values::text(settings, s), QString());
        QVERIFY(!Values::boolValue(settings, s));
        QCOMPARE(Values::intValue(settings, s), 0);
        QCOMPARE(Values::scheduleValue(settings, s), DownloadScheduleRecord());
        QVERIFY(Values::trackerListValue(settings, s).isEmpty());
    }
    QCOMPARE(Values::text(settings, DmCoreSettings::AntivirusArgs), QStringLiteral("%path%"));
    QCOMPARE(Values::text(settings, DmCoreSettings::LastSettingValuePlus1), QString());
}

void TstDmCoreSettings::numbersAndBooleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("integer");
    QTest::addColumn<qint64>("speed");
    QTest::newRow("1") << "1" << true << 1 << qint64(1);
    QTest::newRow("0") << "0" << false << 0 << qint64(0);
    QTest::newRow("non-zero is on") << "20" << true << 20 << qint64(20);
    QTest::newRow("negative kept") << "-3" << true << -3 << qint64(-3);
    // Booleans are read as numbers, on when not zero. The word true is no number, so it counts as
    // off.
    QTest::newRow("true") << "true" << false << 0 << qint64(0);
    QTest::newRow("empty") << "" << false << 0 << qint64(0);
    QTest::newRow("x") << "x" << false << 0 << qint64(0);
    // A fraction is refused as a whole rather than cut down to 1.
    QTest::newRow("fraction") << "1.5" << false << 0 << qint64(0);
    // 5000000000 is above 2147483647, the largest 32-bit int, so toInt() gives 0 while toSpeed()
    // keeps it. The boolean is still on, so it cannot be taken from the toInt() result.
    QTest::newRow("64-bit speed") << "5000000000" << true << 0 << qint64(5000000000);
}

void TstDmCoreSettings::numbersAndBooleans()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QFETCH(int, integer);
    QFETCH(qint64, speed);
    QCOMPARE(Values::toBool(text), on);
    QCOMPARE(Values::toInt(text), integer);
    QCOMPARE(Values::toSpeed(text), speed);

    QtAppSettingsInMemoryManager settings;
    settings.setValue(Keys::name(DmCoreSettings::MaxConnections), text);
    QCOMPARE(Values::intValue(settings, DmCoreSettings::MaxConnections), integer);
    QCOMPARE(Values::boolValue(settings, DmCoreSettings::MaxConnections), on);
    QCOMPARE(Values::speedValue(settings, DmCoreSettings::MaxConnections), speed);
    QCOMPARE(Values::toBool(Values::fromBool(on)), on);
    QCOMPARE(Values::toSpeed(Values::fromSpeed(speed)), speed);
}

void TstDmCoreSettings::ratios()
{
    const double smallest = std::numeric_limits<double>::min();
    QCOMPARE(Values::fromRatio(smallest), QStringLiteral("2.22507e-308"));
    QCOMPARE(Values::fromRatio(1), QStringLiteral("1"));
    QCOMPARE(Values::fromRatio(2), QStringLiteral("2"));
    QCOMPARE(Values::fromRatio(0.5), QStringLiteral("0.5"));
    // Six significant digits are kept, so 1234567 is rounded and switches to exponent form.
    QCOMPARE(Values::fromRatio(1234567), QStringLiteral("1.23457e+06"));
    // the stored text reads back as a positive ratio and is written the same again
    const double read = Values::toRatio(QStringLiteral("2.22507e-308"));
    // Rounding to six digits lands slightly below the smallest normal double, so the text reads as
    // a subnormal number. If that came back as 0, the ratio would no longer be positive.
    QVERIFY(read > 0);
    QCOMPARE(Values::fromRatio(read), QStringLiteral("2.22507e-308"));
    QCOMPARE(Values::toRatio(QStringLiteral("x")), 0.0);
    QCOMPARE(Values::toRatio(QString()), 0.0);
}

void TstDmCoreSettings::schedules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<DownloadScheduleRecord>("schedule");
    // 127 has seven bits set, one per day; the other parts are minutes since midnight, 6 * 60 =
    // 360 and 10 * 60 = 600.
    QTest::newRow("every day 06:00-10:00") << "127:360:600" << DownloadScheduleRecord{127, 360, 600};
    QTest::newRow("two parts") << "127:360" << DownloadScheduleRecord{};
    QTest::newRow("four parts") << "1:2:3:4" << DownloadScheduleRecord{};
    QTest::newRow("empty") << "" << DownloadScheduleRecord{};
    // A wrong count of parts drops the whole schedule, but one unreadable part only becomes 0 and
    // the others stay.
    QTest::newRow("a part no number") << "127:x:600" << DownloadScheduleRecord{127, 0, 600};
    // No range is enforced on reading, so a negative day mask passes through; 1440 is 24 * 60, the
    // end of the day.
    QTest::newRow("negative kept") << "-1:0:1440" << DownloadScheduleRecord{-1, 0, 1440};
}

void TstDmCoreSettings::schedules()
{
    QFETCH(QString, text);
    QFETCH(DownloadScheduleRecord, schedule);
    QCOMPARE(Values::toSchedule(text), schedule);
    QtAppSettingsInMemoryManager settings;
    settings.setValue(Keys::name(DmCoreSettings::ScheduleForNewDownloads), text);
    QCOMPARE(Values::scheduleValue(settings, DmCoreSettings::ScheduleForNewDownloads), schedule);
    QCOMPARE(Values::fromSchedule({127, 360, 600}), QStringLiteral("127:360:600"));
}

void TstDmCoreSettings::trackerLists()
{
    const QStringList trackers = {"udp://tracker.one:80/announce", "http://tracker.two/announce"};
    QCOMPARE(Values::toTrackerList(QStringLiteral("\nudp://tracker.one:80/announce\n\n\nhttp://tracker.two/announce\n")),
             trackers);
    QCOMPARE(Values::fromTrackerList({"udp://tracker.one:80/announce", "", "http://tracker.two/announce"}),
             QStringLiteral("udp://tracker.one:80/announce\nhttp://tracker.two/announce"));
    QCOMPARE(Values::toTrackerList(Values::fromTrackerList(trackers)), trackers);
    QVERIFY(Values::toTrackerList(QString()).isEmpty());
}

void TstDmCoreSettings::foldersStoredPortable()
{
    // Both mappers know the same folder and differ only in the first argument, which decides
    // whether paths are written in short form.
    const PortablePathsMapper portable(true, {{"/opt/veltrane", "appdir"}});
    const PortablePathsMapper installed(false, {{"/opt/veltrane", "appdir"}});
    QCOMPARE(Values::fromFolder("/opt/veltrane/Downloads", &portable), QStringLiteral("appdir/Downloads"));
    QCOMPARE(Values::fromFolder("/opt/veltrane/Downloads", &installed), QStringLiteral("/opt/veltrane/Downloads"));
    QCOMPARE(Values::fromFolder("/home/u/Downloads", &portable), QStringLiteral("/home/u/Downloads"));
    QCOMPARE(Values::fromFolder("/opt/veltrane/Downloads", nullptr), QStringLiteral("/opt/veltrane/Downloads"));

    // written portable, read absolute: also by an installation that is no longer portable
    QtAppSettingsInMemoryManager settings;
    const QString key = Keys::name(DmCoreSettings::DefaultDownloadPath);
    settings.setValue(key, Values::fromFolder("/opt/veltrane/Downloads", &portable));
    // The store hands out the raw text; only folderValue() expands it.
    QCOMPARE(settings.value(key), QStringLiteral("appdir/Downloads"));
    QCOMPARE(Values::folderValue(settings, DmCoreSettings::DefaultDownloadPath, &portable),
             QStringLiteral("/opt/veltrane/Downloads"));
    QCOMPARE(Values::folderValue(settings, DmCoreSettings::DefaultDownloadPath, &installed),
             QStringLiteral("/opt/veltrane/Downloads"));
    // With no mapper there is nothing to expand appdir with, so the stored text comes back as it
    // is.
    QCOMPARE(Values::folderValue(settings, DmCoreSettings::DefaultDownloadPath, nullptr),
             QStringLiteral("appdir/Downloads"));
}

QTEST_GUILESS_MAIN(TstDmCoreSettings)
#include "tst_dmcoresettings.moc"
