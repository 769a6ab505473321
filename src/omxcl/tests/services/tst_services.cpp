/*
 * Tests two Qt services: the base class's setValue and change signal of the settings manager, and
 * the Linux battery reader, run against a power supply tree built in a temporary folder. A
 * recording subclass stands in for a settings store, so a test sees just the calls that reach the
 * virtual functions. The battery tests write type, capacity, status and online files first, build
 * the reader on that tree, then compare its getters. The polling tests rewrite the files
 * afterwards and watch the changed signal, so they need the event loop that QSignalSpy::wait runs.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "app/qt/qtappabstractsettingsmanager.h"
#include "app/qt/qtlinuxbatteryinfo.h"

namespace {

// Notes what reaches the pure operations.
class RecordingSettings : public QtAppAbstractSettingsManager
{
    Q_OBJECT
public:
    // One entry per setValues call, in call order: the pairs as passed, then the source.
    QList<std::pair<QtStringsPairVector, QString>> setValuesCalls;

    QString value(const QString&) const override { return {}; }
    QString defaultValue(const QString&) const override { return {}; }
    void setDefaultValue(const QString&, const QString&) override {}
    Values values() const override { return {}; }
    Values defaultValues() const override { return {}; }
    void setAllValues(const Values&, const QString&) override {}
    void setDefaultValues(const Values&) override {}
    void setValues(const QtStringsPairVector& v, const QString& source) override
    {
        setValuesCalls.append({v, source});
    }
    void resetToDefaults(const QString&) override {}
    // Emits the signal directly, so a test can send a change without storing a value first.
    void announce(const QtStringsPairVector& v, const QString& source) { emit valuesChanged(v, source); }
};

// A power supply folder as the kernel lays it out: devices elsewhere, linked by name.
class FakePowerSupplies
{
public:
    // The folder exists from the start, so a tree without any supply is an empty folder rather
    // than a missing one.
    FakePowerSupplies() { QDir(m_dir.path()).mkpath(QStringLiteral("class/power_supply")); }
    QString root() const { return m_dir.path() + QStringLiteral("/class/power_supply"); }

    // Writes one attribute file, creating the device folder and its link when needed. For "BAT0"
    // and "capacity" the file is devices/BAT0/capacity, reached as
    // class/power_supply/BAT0/capacity.
    void set(const QString& supply, const QString& file, const QByteArray& value)
    {
        const QString device = m_dir.path() + QStringLiteral("/devices/") + supply;
        QDir().mkpath(device);
        // Later calls for the same supply find the link already there. QFile::link then fails
        // without replacing it, and the result is ignored on purpose of reuse.
        QFile::link(device, root() + QLatin1Char('/') + supply);
        QFile f(device + QLatin1Char('/') + file);
        // QVERIFY returns from this function only; the calling test is marked failed but goes on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(value + '\n');
    }
    void battery(const QString& name, const QByteArray& capacity, const QByteArray& status)
    {
        set(name, QStringLiteral("type"), "Battery");
        set(name, QStringLiteral("capacity"), capacity);
        set(name, QStringLiteral("status"), status);
    }
    void supply(const QString& name, const QByteArray& type, const QByteArray& online)
    {
        set(name, QStringLiteral("type"), type);
        set(name, QStringLiteral("online"), online);
    }

private:
    QTemporaryDir m_dir;
};

using Setup = std::function<void(FakePowerSupplies&)>;

} // namespace

// Lets QtTest carry a Setup in a data column; addColumn and QFETCH need the type known to the
// meta-type system.
Q_DECLARE_METATYPE(Setup)

class TstServices : public QObject
{
    Q_OBJECT

private slots:
    void setValueIsOneUnsourcedPair();
    void settingsChangesCrossThreads();
    // QtTest calls the _data slot first, then runs the slot of the same name once per row.
    void batteryState_data();
    void batteryState();
    void batteryPolledWhileItExists();
    void noBatteryLookedAtOnce();
};

void TstServices::setValueIsOneUnsourcedPair()
{
    RecordingSettings settings;
    settings.setValue(QStringLiteral("maxDownloads"), QStringLiteral("5"));
    QCOMPARE(settings.setValuesCalls.size(), 1);
    QCOMPARE(settings.setValuesCalls.first().first,
             (QtStringsPairVector{{QStringLiteral("maxDownloads"), QStringLiteral("5")}}));
    // No source was named, so an empty one must arrive.
    QCOMPARE(settings.setValuesCalls.first().second, QString());

    // through the meta-object system, as a queued caller reaches it
    QVERIFY(QMetaObject::invokeMethod(&settings, "setValue", Q_ARG(QString, "a"), Q_ARG(QString, "b")));
    QCOMPARE(settings.setValuesCalls.size(), 2);
}

void TstServices::settingsChangesCrossThreads()
{
    RecordingSettings settings;
    // The lookup by name succeeds only if the type is registered, which a queued signal needs to
    // copy its arguments.
    QVERIFY(QMetaType::fromName("QtStringsPairVector").isValid());

    QThread other;
    other.start();
    QObject listener;
    // The listener now lives in the other thread, so the automatic connection below becomes a
    // queued one and its lambda runs there.
    listener.moveToThread(&other);
    QtStringsPairVector received;
    QString receivedSource;
    connect(&settings, &QtAppAbstractSettingsManager::valuesChanged, &listener,
            [&](QtStringsPairVector v, QString source) {
                received = v;
                receivedSource = source;
            });
    settings.announce({{"a", "1"}, {"b", "2"}}, QStringLiteral("ui"));
    // Events for one receiver are handled in posting order. This empty call therefore returns only
    // after the queued valuesChanged has run, and the two locals can be read here without a race.
    QMetaObject::invokeMethod(&listener, [] {}, Qt::BlockingQueuedConnection);
    other.quit();
    other.wait();
    QCOMPARE(received, (QtStringsPairVector{{"a", "1"}, {"b", "2"}}));
    QCOMPARE(receivedSource, QStringLiteral("ui"));
}

void TstServices::batteryState_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("hasBattery");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<bool>("acLine");
    QTest::addColumn<float>("level");

    QTest::newRow("desktop on mains") << Setup([](FakePowerSupplies& f) { f.supply("AC", "Mains", "1"); })
                                      << false << false << true << 1.0f;
    QTest::newRow("nothing at all") << Setup([](FakePowerSupplies&) {}) << false << false << false << 1.0f;
    QTest::newRow("full and charging") << Setup([](FakePowerSupplies& f) {
        f.battery("BAT0", "100", "Charging");
        f.supply("AC", "Mains", "1");
    }) << true << true << true << 1.0f;
    QTest::newRow("discharging") << Setup([](FakePowerSupplies& f) {
        f.battery("BAT0", "42", "Discharging");
        f.supply("AC", "Mains", "0");
    }) << true << false << false << 0.42f;
    QTest::newRow("full on mains is not charging") << Setup([](FakePowerSupplies& f) {
        f.battery("BAT0", "100", "Full");
        f.supply("ADP1", "Mains", "1");
    }) << true << false << true << 1.0f;
    // 255 is no percentage, so the expected level falls back to 1.0, though the battery itself
    // still counts.
    QTest::newRow("capacity unknown") << Setup([](FakePowerSupplies& f) {
        f.battery("BAT0", "255", "Unknown");
    }) << true << false << false << 1.0f;
    // present = 0 outweighs the type: no battery, and the capacity of 0 must not show up as the
    // level.
    QTest::newRow("empty bay") << Setup([](FakePowerSupplies& f) {
        f.battery("BAT1", "0", "Unknown");
        f.set("BAT1", "present", "0");
    }) << false << false << false << 1.0f;
    // The level is the mean, (40 + 60) / 2 = 50, hence 0.5; one charging battery is enough for
    // charging to be true.
    QTest::newRow("two batteries") << Setup([](FakePowerSupplies& f) {
        f.battery("BAT0", "40", "Discharging");
        f.battery("BAT1", "60", "Charging");
    }) << true << true << false << 0.5f;
    QTest::newRow("usb is no AC line, a mouse battery not the machine's") << Setup([](FakePowerSupplies& f) {
        f.supply("ucsi-source-psy-1", "USB", "1");
        f.battery("hidpp_battery_0", "80", "Discharging");
        f.set("hidpp_battery_0", "scope", "Device");
    }) << false << false << false << 1.0f;
    // With scope Device the 90 and the Charging are left out. Counting the mouse would give a
    // level of 0.6 and charging true.
    QTest::newRow("laptop with a mouse battery") << Setup([](FakePowerSupplies& f) {
        f.battery("BAT0", "30", "Discharging");
        f.battery("hidpp_battery_0", "90", "Charging");
        f.set("hidpp_battery_0", "scope", "Device");
    }) << true << false << false << 0.3f;
}

void TstServices::batteryState()
{
    QFETCH(Setup, setup);
    QFETCH(bool, hasBattery);
    QFETCH(bool, charging);
    QFETCH(bool, acLine);
    QFETCH(float, level);

    FakePowerSupplies supplies;
    setup(supplies);
    // The interval is far longer than the test, so the getters show what was read at construction.
    QtLinuxBatteryInfo info(supplies.root(), 60000);
    QCOMPARE(info.hasBattery(), hasBattery);
    QCOMPARE(info.isCharging(), charging);
    QCOMPARE(info.isACLineActive(), acLine);
    QCOMPARE(info.level(), level);

    // A folder that does not exist gives the same answers as an empty one.
    QtLinuxBatteryInfo missing(supplies.root() + QStringLiteral("/nowhere"), 60000);
    QCOMPARE(missing.hasBattery(), false);
    QCOMPARE(missing.isACLineActive(), false);
    QCOMPARE(missing.level(), 1.0f);
}

void TstServices::batteryPolledWhileItExists()
{
    FakePowerSupplies supplies;
    supplies.battery("BAT0", "90", "Charging");
    supplies.supply("AC", "Mains", "1");
    QtLinuxBatteryInfo info(supplies.root(), 5);
    QSignalSpy changed(&info, &QtAbstractBatteryInfo::changed);

    QVERIFY(!changed.wait(100)); // polls that find nothing new stay quiet

    supplies.supply("AC", "Mains", "0"); // the charger is unplugged
    supplies.set("BAT0", "status", "Discharging");
    QVERIFY(changed.wait(2000));
    // Two supplies changed, yet a single signal is expected for both.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!info.isACLineActive());
    QVERIFY(!info.isCharging());

    // Capacity alone changes here, and that too must be signalled.
    supplies.set("BAT0", "capacity", "89");
    QVERIFY(changed.wait(2000));
    QCOMPARE(info.level(), 0.89f);
}

void TstServices::noBatteryLookedAtOnce()
{
    FakePowerSupplies supplies;
    supplies.supply("AC", "Mains", "1");
    // The reader is built while the tree holds no battery. What is written afterwards must stay
    // unseen, although the interval is 5 and the wait is 100: the AC line still reads as active
    // and BAT0 is not found.
    QtLinuxBatteryInfo info(supplies.root(), 5);
    QSignalSpy changed(&info, &QtAbstractBatteryInfo::changed);

    supplies.supply("AC", "Mains", "0");
    supplies.battery("BAT0", "50", "Discharging");
    QVERIFY(!changed.wait(100));
    QVERIFY(info.isACLineActive());
    QVERIFY(!info.hasBattery());
}

// Timers and queued calls need an application object, but no display.
QTEST_GUILESS_MAIN(TstServices)
#include "tst_services.moc"
