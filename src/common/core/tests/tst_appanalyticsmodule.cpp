/*
 * Drives the analytics module through start, repeated start, stop and restart, then from a foreign
 * thread. A signal spy counts the running notices while strong, weak and guarded pointers show who
 * keeps the sink alive.
 */
#include <QtTest>

#include "app/qt/qtabstractanalytics.h"
#include "app/qt/qtanalyticsdummy.h"
#include "app/qt/qtqobjectstracker.h"
#include "appanalyticsmodule.h"

// The analytics module's sink across starts and stops.
class TstAppAnalyticsModule : public QObject
{
    Q_OBJECT
private slots:
    void startStopAndRestart();
    void initializeFromAnotherThread();
};

void TstAppAnalyticsModule::startStopAndRestart()
{
    auto tracker = QSharedPointer<QtQObjectsTracker>::create();
    QtQObjectsTracker::setInstance(tracker);
    AppAnalyticsModule module;
    QSignalSpy running(&module, &QtAbstractModule::initializeRunning);
    QVERIFY(!module.analytics());

    module.initialize(true);
    // Each initialize() gives two notices, begin and end; the second value is the requested state.
    QCOMPARE(running.size(), 2);
    QCOMPARE(running.at(0), (QVariantList{true, true}));
    QCOMPARE(running.at(1), (QVariantList{false, true}));
    QVERIFY(!module.initFailed(true));
    const auto first = module.analytics();
    QVERIFY(qobject_cast<QtAnalyticsDummy*>(first.data()));
    first->logEvent("anything", {{"key", 1}}); // discarded

    module.initialize(true);
    // A repeated start keeps the same sink.
    QCOMPARE(module.analytics(), first);

    QPointer<QtAbstractAnalytics> watched = first.data();
    QWeakPointer<QtAbstractAnalytics> weak = first;
    module.initialize(false);
    QVERIFY(!module.analytics());
    // Three calls with two notices each make six, so the repeated start reported too.
    QCOMPARE(running.size(), 6);
    QCOMPARE(running.last(), (QVariantList{false, false}));
    QVERIFY(watched); // still held here
    QVERIFY(weak.toStrongRef());

    module.initialize(true);
    QVERIFY(module.analytics());
    // The old sink is still held by first, so its address cannot have been reused and the
    // comparison is meaningful.
    QVERIFY(module.analytics() != weak.toStrongRef());
    QtQObjectsTracker::setInstance({});
}

void TstAppAnalyticsModule::initializeFromAnotherThread()
{
    AppAnalyticsModule module;
    QSignalSpy running(&module, &QtAbstractModule::initializeRunning);
    std::unique_ptr<QThread> worker(QThread::create([&module] { module.initialize(true); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    // wait() sees only signals that arrive after it begins; the size check covers those already
    // recorded.
    QVERIFY(running.wait(5000) || running.size() == 2);
    QTRY_COMPARE(running.size(), 2);
    // The sink belongs to the module's thread although the worker asked for it.
    QCOMPARE(module.analytics()->thread(), QThread::currentThread());
    // The sink let go in another thread is deleted in its own.
    QPointer<QtAbstractAnalytics> sink = module.analytics().data();
    auto held = module.analytics();
    module.initialize(false);
    // After the stop above, this moved pointer is the last owner, so the release happens in the
    // worker.
    std::unique_ptr<QThread> releaser(QThread::create([held = std::move(held)]() mutable { held.reset(); }));
    releaser->start();
    QVERIFY(releaser->wait(5000));
    // Still alive, because this thread's event loop has not yet run the posted deletion; the next
    // line lets it run.
    QVERIFY(sink);
    QTRY_VERIFY(!sink);
}

QTEST_MAIN(TstAppAnalyticsModule)
#include "tst_appanalyticsmodule.moc"
