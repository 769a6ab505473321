#include <QtTest>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/qt/qttoggleswitchobject.h"
#include "core/linuxappshutdowninhibitor.h"
#include "testdbusservice.h"

namespace {
const QString Login1Interface = QStringLiteral("org.freedesktop.login1.Manager");

class SettableSwitch : public QtToggleSwitchObject
{
public:
    bool isSwitchedOn() const override { return on; }
    void set(bool value)
    {
        on = value;
        emit switchedOnChanged();
    }
    bool on = false;
};

// A fake login1 Manager that hands out one end of a socket pair per Inhibit;
// the test keeps the other end and sees it hang up when ours is closed.
struct FakeLogin1
{
    FakeLogin1() : service("org.freedesktop.login1", "/org/freedesktop/login1")
    {
        service.setAnswer(Login1Interface, "Inhibit", [this](const QDBusMessage& call) {
            int pair[2];
            socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
            kept = pair[1];
            QDBusUnixFileDescriptor handed(pair[0]); // dups it
            ::close(pair[0]);
            return call.createReply(QVariant::fromValue(handed));
        });
    }
    ~FakeLogin1()
    {
        if (kept >= 0)
            ::close(kept);
    }
    bool otherEndClosed() const
    {
        pollfd p{kept, POLLIN, 0};
        char c;
        return ::poll(&p, 1, 0) == 1 && ::read(kept, &c, 1) == 0;
    }

    TestDBusService service;
    int kept = -1;
};
} // namespace

class TstAppShutdownInhibitor : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus");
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
        guard->on = true;
        LinuxAppShutdownInhibitor inhibitor(guard, {}, QDBusConnection::sessionBus());
        QTRY_COMPARE(impostor.calls("Inhibit").size(), 1);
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
