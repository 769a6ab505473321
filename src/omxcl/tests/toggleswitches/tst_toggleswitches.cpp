/*
 * Checks the on/off switch objects: a plain one, a composite that is on while a member is, and a
 * mirror that repeats one source, plus the folders a config derives from its local data folder.
 * The tests drive the plain switches and compare which signals come, how often and in what order.
 * Each test makes its own objects; only the tracker instance is global, and its test clears it
 * again.
 */
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "app/qt/qtqobjectstracker.h"
#include "qt/misc/qtappconfigbase.h"
#include "qt/misc/qttoggleswitchcompositeobject.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "qt/misc/maketoggleswitchsimpleobject.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "testlogcapture.h"

using Switch = QSharedPointer<QtToggleSwitchSimpleObject>;

class TstToggleSwitches : public QObject
{
    Q_OBJECT
private slots:
    void simpleSwitchSignalsOnlyChanges();
    void madeSimpleSwitchIsTrackedUntilLastReference();
    void compositeFollowsMembers();
    void compositeKeepsDuplicatesAndIgnoresStrangers();
    void compositeAddFromOtherThread();
    void mirrorFollowsFirstSource();
    void configFoldersFollowLocalData();
};

void TstToggleSwitches::simpleSwitchSignalsOnlyChanges()
{
    QtToggleSwitchSimpleObject s;
    QSignalSpy spy(&s, &QtToggleSwitchObject::switchedOnChanged);
    // Already off, so no signal; of the two calls below only the first changes anything.
    s.setSwitchedOn(false);
    QCOMPARE(spy.count(), 0);
    s.setSwitchedOn(true);
    s.setSwitchedOn(true);
    QCOMPARE(spy.count(), 1);
    QVERIFY(s.property("switchedOn").toBool());
}

// The factory's switches are off, parentless and listed by the tracker under
// their class name while a reference holds them.
void TstToggleSwitches::madeSimpleSwitchIsTrackedUntilLastReference()
{
    TestLogCapture log;
    auto tracker = QSharedPointer<QtQObjectsTracker>::create();
    // Set before the switch is made, so that the factory's object is registered with this tracker.
    QtQObjectsTracker::setInstance(tracker);
    QPointer<QtToggleSwitchSimpleObject> watched;
    {
        Switch s = makeToggleSwitchSimpleObject();
        QVERIFY(!s->isSwitchedOn());
        QVERIFY(!s->parent());
        watched = s.data();
        // Used here as a listing: it logs a line for each class that still has objects.
        tracker->verifyNoObjectsLeft();
        QVERIFY(log.lines().contains("[QtQObjectsTracker]: QtToggleSwitchSimpleObject: 1 object(s)"));
        Switch copy = s;
        // The copy still holds the switch, so it lives until the block ends.
        s.reset();
        QVERIFY(watched);
    }
    QVERIFY(!watched);
    // With nothing left the tracker adds no line, so the count must stay the same.
    const int linesBefore = log.lines().size();
    tracker->verifyNoObjectsLeft();
    QCOMPARE(log.lines().size(), linesBefore);
    QtQObjectsTracker::setInstance({});
}

void TstToggleSwitches::compositeFollowsMembers()
{
    QtToggleSwitchCompositeObject c;
    QVERIFY(!c.isSwitchedOn());
    QVERIFY(c.culpritObjects().isEmpty());
    QStringList events;
    // Reads the state inside the handler, so this also checks that the new state is in place
    // before the signal goes out.
    connect(&c, &QtToggleSwitchObject::switchedOnChanged, this, [&] { events << (c.isSwitchedOn() ? "on" : "off"); });
    connect(&c, &QtToggleSwitchCompositeObject::culpritObjectsChanged, this, [&] { events << "culprits"; });

    Switch a(new QtToggleSwitchSimpleObject), b(new QtToggleSwitchSimpleObject);
    c.addObject(a);
    // A member that is off leaves the state alone, yet adding it announces the culprits.
    QCOMPARE(events, QStringList {"culprits"});
    b->setSwitchedOn(true);
    c.addObject(b);
    // The state's signal comes before the culprits' one.
    QCOMPARE(events, (QStringList {"culprits", "on", "culprits"}));
    a->setSwitchedOn(true);
    // In the order they were added, although b was switched on first.
    QCOMPARE(c.culpritObjects(), (QList<QSharedPointer<QtToggleSwitchObject>> {a, b}));

    events.clear();
    b->setSwitchedOn(false); // recomputed: a still on
    QVERIFY(c.isSwitchedOn());
    a->setSwitchedOn(false);
    QVERIFY(!c.isSwitchedOn());
    // The first "culprits" is b going off while a keeps the composite on; "off" and the second
    // come from a.
    QCOMPARE(events, (QStringList {"culprits", "off", "culprits"}));
    QVERIFY(c.culpritObjects().isEmpty());
}

void TstToggleSwitches::compositeKeepsDuplicatesAndIgnoresStrangers()
{
    QtToggleSwitchCompositeObject c;
    Switch a(new QtToggleSwitchSimpleObject);
    c.addObject(a);
    c.addObject(a);
    QSignalSpy culprits(&c, &QtToggleSwitchCompositeObject::culpritObjectsChanged);
    a->setSwitchedOn(true);
    // One change of a is reported once for each of its two entries, and it is listed twice as a
    // culprit.
    QCOMPARE(culprits.count(), 2);
    QCOMPARE(c.culpritObjects().size(), 2);

    // Invoked by name there is no switch behind the call: nothing happens.
    culprits.clear();
    // Everything is off and the spy emptied before the call, so any signal after it would come
    // from the call itself.
    a->setSwitchedOn(false);
    culprits.clear();
    QSignalSpy state(&c, &QtToggleSwitchObject::switchedOnChanged);
    // The method is looked up by this string at run time, so it has to follow any renaming.
    QMetaObject::invokeMethod(&c, "onObjectSwitchedOnChangedToggled");
    QCOMPARE(culprits.count(), 0);
    QCOMPARE(state.count(), 0);
}

void TstToggleSwitches::compositeAddFromOtherThread()
{
    QtToggleSwitchCompositeObject c;
    Switch a(new QtToggleSwitchSimpleObject);
    a->setSwitchedOn(true);
    QThread* worker = QThread::create([&] { c.addObject(a); });
    worker->start();
    // The test thread's event loop stands still here, so the wait succeeds only if addObject()
    // does not block on it.
    QVERIFY(worker->wait(2000));
    delete worker;
    // The add is still queued for the composite's own thread; the next line runs the event loop
    // that delivers it.
    QVERIFY(!c.isSwitchedOn());
    QTRY_VERIFY_WITH_TIMEOUT(c.isSwitchedOn(), 1000);
}

void TstToggleSwitches::mirrorFollowsFirstSource()
{
    QtToggleSwitchMirrorObject m;
    QVERIFY(!m.isSwitchedOn());
    QSignalSpy spy(&m, &QtToggleSwitchObject::switchedOnChanged);

    Switch off(new QtToggleSwitchSimpleObject), other(new QtToggleSwitchSimpleObject);
    other->setSwitchedOn(true);
    m.setSource(off);
    // The source's state equals the mirror's, so there is nothing to signal.
    QCOMPARE(spy.count(), 0);
    m.setSource(other); // ignored
    // `other` is on, so a mirror that had taken it would be on too.
    QVERIFY(!m.isSwitchedOn());
    off->setSwitchedOn(true);
    off->setSwitchedOn(false);
    QCOMPARE(spy.count(), 2);

    QtToggleSwitchMirrorObject onAtOnce;
    QSignalSpy spy2(&onAtOnce, &QtToggleSwitchObject::switchedOnChanged);
    onAtOnce.setSource(other);
    // A source that is already on switches the mirror during setSource() and signals once.
    QCOMPARE(spy2.count(), 1);
    QVERIFY(onAtOnce.isSwitchedOn());
}

namespace {
// Overrides the local data folder alone, so the logs and apps paths below must be derived from it
// by the base.
struct PortableConfig : QtAppConfigBase
{
    QDir localDataDir() const override { return QDir("/portable/data"); }
};
}

void TstToggleSwitches::configFoldersFollowLocalData()
{
    PortableConfig c;
    QCOMPARE(c.logsDir().path(), "/portable/data/logs");
    QCOMPARE(c.appsDir().path(), "/portable/data/apps");
}

QTEST_MAIN(TstToggleSwitches)
#include "tst_toggleswitches.moc"
