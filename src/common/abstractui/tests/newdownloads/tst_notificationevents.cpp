// Bursts of engine activity become one notification event each, measured on
// an injected clock and driven tick by tick.
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "recordingbuildandadd.h"
#include "notifications/appnotificationeventsgenerator.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The injected clock counts nanoseconds, so a 1000 ms timer interval is 1000 * Ms on it.
constexpr qint64 Ms = 1'000'000;

// The generator over a clock the test moves; a tick runs the generator's
// timer handler at the clock's time, as the 1 s timer would.
struct EventsRig
{
    // The spy is the last member because it needs the generator, which in turn is made from bna
    // above it.
    EventsRig() : events(generator.data(), &AppNotificationEventsGenerator::gotEvent)
    {
        // The lambda reads the member at each call, so changing now is enough to move the
        // generator's time.
        generator->setClock([this] { return now; });
    }
    // The handler is called by name through the meta-object, directly and in this thread, so its
    // effects are complete when tick() returns.
    void tick() { QMetaObject::invokeMethod(generator.data(), "onTimer"); }
    // Ticks each second from the timer's start up to `until`, adding
    // downloads at the times given; the ticks at which events came.
    QList<qint64> run(qint64 until, const std::function<bool(qint64)>& addsAt)
    {
        QList<qint64> delivered;
        // -1 stands for a stopped timer. The loop never runs the event loop, so the generator's
        // real timer can't fire and add ticks of its own.
        qint64 nextTick = -1;
        // Time moves in steps of 100 ms, starting at 1; adds and ticks can fall only on these
        // steps.
        for (now = 1; now <= until; now += 100 * Ms) {
            if (addsAt(now)) {
                emit bna->added(1, false);
                if (nextTick < 0)
                    nextTick = now + 1000 * Ms;
            }
            if (nextTick >= 0 && now >= nextTick) {
                const int before = int(events.count());
                tick();
                if (events.count() > before)
                    delivered.append(now);
                // Whether there is another tick is decided by the generator's own timer, so a
                // generator that stops it too early loses events here just as it would in use.
                nextTick = generator->timer()->isActive() ? now + 1000 * Ms : -1;
            }
        }
        return delivered;
    }

    qint64 now = 1;
    QSharedPointer<RecordingBuildAndAdd> bna = QSharedPointer<RecordingBuildAndAdd>::create();
    QSharedPointer<AppNotificationEventsGenerator> generator =
        QSharedPointer<AppNotificationEventsGenerator>::create(nullptr, nullptr, bna);
    QSignalSpy events;
};

} // namespace

class TestNotificationEvents : public QObject
{
    Q_OBJECT
private slots:
    void oneAddGivesOneEvent()
    {
        EventsRig rig;
        QVERIFY(!rig.generator->timer()->isActive());
        const QList<qint64> ticks = rig.run(10'000 * Ms, [](qint64 t) { return t == 1; });
        QCOMPARE(rig.events.count(), 1);
        QCOMPARE(rig.events.first().first().value<AppNotificationEvent::Event>(), AppNotificationEvent::DownloadsAdded);
        // The only add is at 1, so the ticks come at 1 + 1000 ms and 1 + 2000 ms; either of them
        // may deliver the event, but not a later one.
        QVERIFY(ticks.first() >= 1000 * Ms && ticks.first() <= 2001 * Ms);
        QVERIFY(!rig.generator->timer()->isActive());
    }

    void tenAddsCloseTogetherGiveOne()
    {
        EventsRig rig;
        // Adds at 1, 1 + 100 ms and so on up to 1 + 900 ms make ten.
        const qint64 last = 1 + 900 * Ms;
        const QList<qint64> ticks = rig.run(10'000 * Ms, [last](qint64 t) { return t <= last; });
        QCOMPARE(rig.events.count(), 1);
        // The first tick, at 1 + 1000 ms, is only 100 ms after the last add and must stay silent;
        // the event waits for a full second of quiet.
        QVERIFY(ticks.first() - last >= 1000 * Ms);
    }

    void steadyAddsGiveOneEventAboutEveryThreeSeconds()
    {
        EventsRig rig;
        // With an add every 500 ms a quiet second never comes, so the event has to be forced out
        // by the time already waited.
        const QList<qint64> ticks = rig.run(20'000 * Ms, [](qint64 t) { return (t - 1) % (500 * Ms) == 0; });
        QVERIFY2(ticks.size() >= 5 && ticks.size() <= 7, qPrintable(QString::number(ticks.size())));
        for (int i = 1; i < ticks.size(); ++i) {
            const qint64 gap = ticks.at(i) - ticks.at(i - 1);
            // The wait is 3 s, but events leave only on ticks 1 s apart, so a gap can reach 4 s.
            // Over 20 s this gives the five to seven events checked above.
            QVERIFY2(gap >= 3000 * Ms && gap <= 4000 * Ms, qPrintable(QString::number(gap / Ms)));
        }
    }

    // Kinds due together come in the order they first arrived; the timer
    // runs only while something waits.
    void kindsKeepTheirArrivalOrder()
    {
        EventsRig rig;
        // The generator was made without its first two sources, so these handlers are called by
        // name; only the add comes through a real signal.
        QMetaObject::invokeMethod(rig.generator.data(), "onDownloadsFailed");
        QMetaObject::invokeMethod(rig.generator.data(), "onDownloadsFinished");
        QMetaObject::invokeMethod(rig.generator.data(), "onAllDownloadsFinished");
        emit rig.bna->added(3, true);
        QVERIFY(rig.generator->timer()->isActive());
        QCOMPARE(rig.generator->timer()->interval(), 1000);
        // Half a second after the arrivals nothing is due yet; the next half completes the second
        // and releases all four in one tick.
        rig.now += 500 * Ms;
        rig.tick();
        QCOMPARE(rig.events.count(), 0);
        rig.now += 500 * Ms;
        rig.tick();
        QList<AppNotificationEvent::Event> got;
        for (const auto& e : rig.events)
            got.append(e.first().value<AppNotificationEvent::Event>());
        QCOMPARE(got, (QList<AppNotificationEvent::Event>{AppNotificationEvent::DownloadsFailed,
                                                          AppNotificationEvent::DownloadsCompleted,
                                                          AppNotificationEvent::NoActiveDownloads,
                                                          AppNotificationEvent::DownloadsAdded}));
        QVERIFY(!rig.generator->timer()->isActive());
        // A timer stopped for lack of work has to start again with the next arrival.
        emit rig.bna->added(4, false);
        QVERIFY(rig.generator->timer()->isActive());
    }
};

QTEST_MAIN(TestNotificationEvents)
#include "tst_notificationevents.moc"
