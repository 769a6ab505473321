/*
 * Replays short scripts of steps against a restart manager and checks which shutdowns it signals
 * and whether a restart is still wanted at the end. The data function holds one script per row,
 * and the test function runs it on a fresh switch and manager, so no state passes between rows. A
 * request either signals at once or waits for the switch, so the order of the steps decides the
 * outcome.
 */
#include <QSignalSpy>
#include <QTest>

#include "appmodulerestartmanager.h"
#include "qt/misc/qtabstracttoggleswitchsimpleobject.h"

namespace {

class RestartTestSwitch : public QtAbstractToggleSwitchSimpleObject
{
public:
    void set(bool on) { setSwitchedOn(on); }
};

} // namespace

class TstAppModuleRestartManager : public QObject
{
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
};

// Steps: "on"/"off" switch the deny-shutdown switch; "auto", "autoRestart",
// "user", "userRestart" request a shutdown; "ignore" ignores the switch.
// Expected: the byUser value of each shutdownRequested, in order.
void TstAppModuleRestartManager::sequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<bool>>("signalled");
    QTest::addColumn<bool>("restart");
    QTest::newRow("automatic, switch off: at once") << QStringList{"auto"} << QList<bool>{false} << false;
    // The request waits because the switch is on. The first "off" releases it with byUser false,
    // and the second "off" finds nothing left to release.
    QTest::newRow("automatic, switch on: waits, once")
        << QStringList{"on", "auto", "on", "off", "on", "off"} << QList<bool>{false} << false;
    QTest::newRow("automatic waits, switch never off") << QStringList{"on", "autoRestart"} << QList<bool>{} << true;
    QTest::newRow("by the user passes the switch") << QStringList{"on", "user"} << QList<bool>{true} << false;
    QTest::newRow("second request changes nothing, restart stays")
        << QStringList{"userRestart", "auto", "user", "off"} << QList<bool>{true} << true;
    // The user's request overtakes the waiting one, so the single signal carries true. The restart
    // asked for earlier survives, although the user's request did not ask for one.
    QTest::newRow("waiting restart, then the user without restart")
        << QStringList{"on", "autoRestart", "user", "off"} << QList<bool>{true} << true;
    QTest::newRow("switch toggled with nothing pending") << QStringList{"on", "off", "on", "off"} << QList<bool>{}
                                                         << false;
    QTest::newRow("ignoring the switch releases a waiting request")
        << QStringList{"on", "auto", "ignore", "off"} << QList<bool>{false} << false;
    QTest::newRow("ignoring first: later requests pass at once")
        << QStringList{"on", "ignore", "autoRestart"} << QList<bool>{false} << true;
    QTest::newRow("ignoring with nothing pending emits nothing") << QStringList{"ignore", "on"} << QList<bool>{}
                                                                 << false;
}

void TstAppModuleRestartManager::sequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<bool>, signalled);
    QFETCH(bool, restart);
    auto denySwitch = QSharedPointer<RestartTestSwitch>::create();
    AppModuleRestartManager manager(denySwitch);
    QSignalSpy spy(&manager, &AppModuleRestartManager::shutdownRequested);
    // Words other than the three switch steps become requests, read by their start and end:
    // "autoRestart" gives restart true and byUser false, "user" gives false and true.
    for (const QString& step : steps) {
        if (step == "on" || step == "off")
            denySwitch->set(step == "on");
        else if (step == "ignore")
            manager.ignoreDenyShutdownSwitch();
        else
            manager.requestShutdown(step.endsWith("Restart"), step.startsWith("user"));
    }
    QList<bool> got;
    for (const QList<QVariant>& args : std::as_const(spy))
        got.append(args.at(0).toBool());
    QCOMPARE(got, signalled);
    QCOMPARE(manager.isRestartRequested(), restart);
}

QTEST_GUILESS_MAIN(TstAppModuleRestartManager)
#include "tst_appmodulerestartmanager.moc"
