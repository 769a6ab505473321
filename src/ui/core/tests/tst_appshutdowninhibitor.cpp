/*
 * Checks that the inhibitor holds a login1 shutdown lock exactly while its guard switch is on,
 * using a fake login1 service on the session bus. A switch change leads to an Inhibit call, whose
 * reply brings a descriptor; the lock lasts until that descriptor is closed. Replies come later,
 * so a held lock is polled for, whereas letting go shows at once.
 */
#include <QtTest>

#include "app/qt/qttoggleswitchobject.h"
#include "core/linuxappshutdowninhibitor.h"
#include "fakelogin1manager.h"
#include "testrequiredtools.h"

namespace {
const QString Login1Interface = QStringLiteral("org.freedesktop.login1.Manager");

class SettableSwitch : public QtToggleSwitchObject
{
public:
    bool isSwitchedOn() const override { return on; }
    // Emits even when the value stays the same, so a test can send repeated signals.
    void set(bool value)
    {
        on = value;
        emit switchedOnChanged();
    }
    bool on = false;
};

using FakeLogin1 = FakeLogin1Manager;
} // namespace

class TstAppShutdownInhibitor : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TEST_REQUIRE(testMissingSessionBus());
    }

    void heldWhileTheGuardIsOn()
    {
        FakeLogin1 login1;
        QVERIFY(login1.service.isRegistered());
        auto guard = QSharedPointer<SettableSwitch>::create();
        LinuxAppShutdownInhibitor inhibitor(guard, [] { return QStringLiteral("Moving files (1)."); },
                                            QDBusConnection::sessionBus());
        QVERIFY(!inhibitor.isHeld());
        QVERIFY(login1.service.calls("Inhibit").isEmpty());

        guard->set(true);
        guard->set(true); // a changed count: still one inhibitor
        QTRY_VERIFY(inhibitor.isHeld());
        guard->set(true);
        const auto calls = login1.service.calls("Inhibit");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].arguments,
                 (QVariantList{"shutdown", "Veltrane", "Moving files (1).", "block"}));
        // The fake keeps the other end of the descriptor, which shows whether the inhibitor still
        // has its own end open.
        QVERIFY(!login1.otherEndClosed());

        guard->set(false);
        QVERIFY(!inhibitor.isHeld());
        QTRY_VERIFY(login1.otherEndClosed());
    }

    void wrongRepliesAndNoServiceHoldNothing()
    {
        TestDBusService impostor("org.freedesktop.login1", "/org/freedesktop/login1");
        impostor.setReply(Login1Interface, "Inhibit", {QStringLiteral("not a descriptor")});
        auto guard = QSharedPointer<SettableSwitch>::create();
        // Set without a signal before construction, so the inhibitor has to read the switch's
        // state when it is created.
        guard->on = true;
        LinuxAppShutdownInhibitor inhibitor(guard, {}, QDBusConnection::sessionBus());
        QTRY_COMPARE(impostor.calls("Inhibit").size(), 1);
        // Something that must not happen cannot be polled for, so this gives the wrong reply time
        // to arrive first.
        QTest::qWait(100);
        QVERIFY(!inhibitor.isHeld());

        QDBusConnection unconnected = QDBusConnection::connectToBus("unix:path=/nonexistent", "vlt-no-bus");
        LinuxAppShutdownInhibitor without(guard, {}, unconnected);
        QTest::qWait(100);
        QVERIFY(!without.isHeld());
    }
};

QTEST_MAIN(TstAppShutdownInhibitor)
#include "tst_appshutdowninhibitor.moc"
