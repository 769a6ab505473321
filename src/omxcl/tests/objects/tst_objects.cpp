/*
 * Checks how running-state objects report their state and how an object tracker reports what was
 * left undestroyed. Small subclasses make protected calls public, so a test can switch a state by
 * hand and watch the signal through a spy or a lambda. A composite derives its state from its
 * members, and the tests change, remove, destroy or move those members to see it follow. The
 * tracker tests install a shared instance, register objects and compare the captured log text, so
 * the moment each reference is dropped matters.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QProcess>
#include <QThread>

#include "app/qt/qtcompositerunningobject.h"
#include "app/qt/qtqobjectstracker.h"
#include "app/qt/qtsimplerunningobjectwithresult.h"
#include "testlogcapture.h"

namespace {

class Switch : public QtRunningObject
{
    Q_OBJECT
public:
    using QtRunningObject::setRunning;
};

// The error is stored before the running state drops, because listeners are called from inside
// setRunning(false) and may read error() at once.
class Job : public QtSimpleRunningObjectWithResult
{
    Q_OBJECT
public:
    AbstractError failure;
    void start() override { setRunning(true); }
    void abort() override
    {
        setError(failure);
        setRunning(false);
    }
};

class Composite : public QtCompositeRunningObject
{
    Q_OBJECT
public:
    using QtCompositeRunningObject::addRunningObject;
    using QtCompositeRunningObject::removeRunningObject;
};

// Flattens the recorded emissions into their first arguments, so one comparison covers both the
// number and the order of the reports.
QList<bool> reports(const QSignalSpy& spy)
{
    QList<bool> result;
    for (const auto& args : spy)
        result.append(args.at(0).toBool());
    return result;
}

} // namespace

class TstObjects : public QObject
{
    Q_OBJECT
private slots:
    void setRunningReportsOnlyChanges()
    {
        Switch s;
        QSignalSpy spy(&s, &QtRunningObject::running);
        QVERIFY(s.setRunning(true));
        QVERIFY(!s.setRunning(true));
        QVERIFY(s.setRunning(false));
        QVERIFY(!s.setRunning(false));
        QCOMPARE(reports(spy), QList<bool>({true, false}));
    }

    void setRunningIsFalseWhenAListenerTurnsItBack()
    {
        Switch s;
        // The nested call emits again with false, which the lambda ignores, so the recursion ends
        // after one level.
        connect(&s, &QtRunningObject::running, &s, [&s](bool on) { if (on) s.setRunning(false); });
        QVERIFY(!s.setRunning(true));
        QVERIFY(!s.isRunning());
    }

    void resultIsReadableWhenTheRunEnds()
    {
        Job job;
        job.failure = genericError(4, "job.cpp,1");
        // Starts at -1 so that a listener that was not called differs from one that saw code 0,
        // the value before a run.
        int codeSeen = -1;
        connect(&job, &QtRunningObject::running, &job, [&](bool on) { if (!on) codeSeen = job.error().code; });
        QCOMPARE(job.error().code, 0);
        job.start();
        job.abort();
        QCOMPARE(codeSeen, 4);
    }

    void compositeFollowsItsMembers()
    {
        Switch a, b;
        Composite c;
        QSignalSpy spy(&c, &QtRunningObject::running);
        QVERIFY(!c.isRunning());

        // Already running when added, so the composite has to read the current state and not just
        // wait for the next signal.
        a.setRunning(true);
        c.addRunningObject(&a);
        QVERIFY(c.isRunning());
        c.addRunningObject(&b);
        // b starts before a stops, so there is no idle gap and the spy sees one true and one
        // false.
        b.setRunning(true);
        a.setRunning(false);
        QVERIFY(c.isRunning());
        b.setRunning(false);
        QVERIFY(!c.isRunning());
        QCOMPARE(reports(spy), QList<bool>({true, false}));
    }

    void compositeRemovalRecomputesAndStopsListening()
    {
        Switch a, b;
        Composite c;
        c.addRunningObject(&a);
        c.addRunningObject(&b);
        a.setRunning(true);
        QVERIFY(c.isRunning());

        c.removeRunningObject(&a);
        QVERIFY(!c.isRunning());
        // Off and on again, because a repeated setRunning(true) would emit nothing and prove
        // nothing.
        a.setRunning(false);
        a.setRunning(true);
        QVERIFY(!c.isRunning());
        b.setRunning(true);
        QVERIFY(c.isRunning());

        // Dead pointers are ignored.
        c.removeRunningObject(QPointer<QtRunningObject>());
        c.addRunningObject(QPointer<QtRunningObject>());
        QVERIFY(c.isRunning());
    }

    void compositeStopsWhenARunningMemberIsDestroyed()
    {
        Composite c;
        // On the heap so that it can be destroyed while running, without a setRunning(false) from
        // the test.
        auto* a = new Switch;
        Switch b;
        c.addRunningObject(a);
        c.addRunningObject(&b);
        a->setRunning(true);
        delete a;
        QVERIFY(!c.isRunning());
        b.setRunning(true);
        QVERIFY(c.isRunning());
    }

    void compositeHearsMembersOfOtherThreads()
    {
        Composite c;
        Switch member;
        QThread worker;
        worker.start();
        c.addRunningObject(&member);
        member.moveToThread(&worker);
        // Runs in the worker's event loop, so the new state reaches this thread later and has to
        // be polled for.
        QMetaObject::invokeMethod(&member, [&member] { member.setRunning(true); });
        QTRY_VERIFY_WITH_TIMEOUT(c.isRunning(), 2000);
        QMetaObject::invokeMethod(&member, [&member] { member.setRunning(false); });
        QTRY_VERIFY_WITH_TIMEOUT(!c.isRunning(), 2000);
        // The thread must have ended before its QThread is destroyed at the end of the scope.
        worker.quit();
        worker.wait();
    }

    void trackerReportsLeftObjectsByClass()
    {
        TestLogCapture log;
        QProcess p1, p2;
        QObject other;
        {
            auto tracker = QSharedPointer<QtQObjectsTracker>::create();
            QtQObjectsTracker::setInstance(tracker);
            QCOMPARE(QtQObjectsTracker::instance(), tracker);
            trackQObject(&p1);
            trackQObject(&p2);
            trackQObject(&other);
            // Must add nothing: the QObject count below stays 1.
            trackQObject<QObject>(nullptr);
            // The local pointer still holds the tracker, so the report is written at the closing
            // brace, when the last reference goes.
            QtQObjectsTracker::setInstance({});
            QVERIFY(!QtQObjectsTracker::instance());
        }
        QStringList lines = log.lines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.takeFirst(), "[QtQObjectsTracker]: WARNING: verifyNoObjectsLeft has failed:");
        // The order of the class lines is left open, so they are sorted after the heading is taken
        // off.
        lines.sort();
        QCOMPARE(lines, QStringList({"[QtQObjectsTracker]: QObject: 1 object(s)",
                                     "[QtQObjectsTracker]: QProcess: 2 object(s)"}));
    }

    void trackerForgetsDestroyedObjects()
    {
        TestLogCapture log;
        auto tracker = QSharedPointer<QtQObjectsTracker>::create();
        QtQObjectsTracker::setInstance(tracker);
        {
            auto tracked = makeTrackedQObject<QProcess>();
            auto unique = makeTrackedUniqueQObject<QObject>();
            // Destroyed in another thread, as the engine's objects are.
            auto* remote = trackQObject(new QObject);
            QThread worker;
            remote->moveToThread(&worker);
            // The signal is emitted in the worker, and the direct connection keeps deleteLater
            // there. Qt handles deferred deletions before the thread ends, so remote is gone once
            // wait() returns.
            connect(&worker, &QThread::finished, remote, &QObject::deleteLater, Qt::DirectConnection);
            worker.start();
            worker.quit();
            worker.wait();
        }
        tracker->verifyNoObjectsLeft();
        QtQObjectsTracker::setInstance({});
        tracker.reset();
        QCOMPARE(log.lines(), QStringList());
    }

    void objectDestroyedWithoutTrackerLogsWarning()
    {
        TestLogCapture log;
        auto tracker = QSharedPointer<QtQObjectsTracker>::create();
        QtQObjectsTracker::setInstance(tracker);
        auto* survivor = trackQObject(new QObject);
        // Clears just the global instance. The local reference keeps the tracker and its record of
        // survivor alive.
        QtQObjectsTracker::setInstance({});
        delete survivor;
        QCOMPARE(log.lines(), QStringList({"[QtQObjectsTracker]: WARNING: a monitored object outlived the tracker"}));
        // It was never removed, so the report still names it.
        tracker.reset();
        // One earlier warning, the report's heading and one line for the QObject class.
        QCOMPARE(log.lines().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TstObjects)
#include "tst_objects.moc"
