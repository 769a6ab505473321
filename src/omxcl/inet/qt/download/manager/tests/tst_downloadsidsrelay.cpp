#include <QtTest>
#include <atomic>
#include <thread>
#include "inet/qt/download/manager/abstractdownloadsidsrelay.h"

namespace {

class Announcer : public QObject
{
    Q_OBJECT
signals:
    void changed(const QList<qint64>& ids);
};

} // namespace

class TstDownloadsIdsRelay : public QObject
{
    Q_OBJECT
private slots:
    void announcementsOfAnotherThreadArriveInOneCall();
    void nothingArrivesOnceTheRelayIsGone();
    void aGatheringRelayTakesWhatCameInItsWait();
};

// A thousand announcements made in another thread while the receiver's loop
// is busy reach it as one call, every id once and in order.
void TstDownloadsIdsRelay::announcementsOfAnotherThreadArriveInOneCall()
{
    QList<QList<qint64>> calls;
    QObject context;
    AbstractDownloadsIdsRelay relay(&context, [&calls](const QList<qint64>& ids) { calls.append(ids); });
    Announcer announcer;
    relay.relay(&announcer, &Announcer::changed);
    std::thread other([&announcer] {
        for (qint64 i = 0; i < 1000; ++i)
            emit announcer.changed({1000 - i, 1000 - i, 5});
    });
    other.join();
    QVERIFY(calls.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(calls.size(), 1);
    QList<qint64> expected;
    for (qint64 id = 1; id <= 1000; ++id)
        expected.append(id);
    QCOMPARE(calls.first(), expected);

    // The next announcement makes the next call.
    relay.announce({7});
    QCoreApplication::processEvents();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.last(), QList<qint64>{7});
}

// A relay gone with a call pending calls nothing, and its sender's
// announcements after it reach nothing.
void TstDownloadsIdsRelay::nothingArrivesOnceTheRelayIsGone()
{
    int calls = 0;
    QObject context;
    Announcer announcer;
    {
        AbstractDownloadsIdsRelay relay(&context, [&calls](const QList<qint64>&) { ++calls; });
        relay.relay(&announcer, &Announcer::changed);
        emit announcer.changed({1});
    }
    emit announcer.changed({2});
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);
}

// With a wait, announcements made while the receiver's loop runs reach it as
// one call after the wait, not one each.
void TstDownloadsIdsRelay::aGatheringRelayTakesWhatCameInItsWait()
{
    QList<QList<qint64>> calls;
    QObject context;
    AbstractDownloadsIdsRelay relay(&context, [&calls](const QList<qint64>& ids) { calls.append(ids); }, 50);
    Announcer announcer;
    relay.relay(&announcer, &Announcer::changed);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (qint64 id = 1; !stop.load(); ++id) {
            emit announcer.changed({id % 10});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    QElapsedTimer clock;
    clock.start();
    while (calls.isEmpty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    stop = true;
    other.join();
    QCOMPARE(calls.size(), 1);
    QVERIFY2(calls.first().size() > 1, qPrintable(QString::number(calls.first().size())));
    QVERIFY(clock.elapsed() >= 40);
}

QTEST_GUILESS_MAIN(TstDownloadsIdsRelay)
#include "tst_downloadsidsrelay.moc"
