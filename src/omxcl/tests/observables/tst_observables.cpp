/*
 * Checks a string list that reports its changes as set differences, and a switch object that is
 * used through Qt's meta-object system. The list test is driven by a table: each row sets a new
 * content over an old one and states the expected signal and its two arguments. The switch is read
 * as a property by name, wrapped in a variant and sent to a receiver in another thread. That last
 * path needs the metatype registered first, since both the lookup by name and the queued call
 * depend on it.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QThread>

#include "app/qt/qtstringlist.h"
#include "app/qt/qttoggleswitchobject.h"

namespace {

// A switch set by hand. It signals real changes only, and stores the value before emitting, so a
// slot that reads isSwitchedOn() gets the new state.
class PlainSwitch : public QtToggleSwitchObject
{
    Q_OBJECT
public:
    bool isSwitchedOn() const override { return on; }
    void set(bool value)
    {
        if (on == value)
            return;
        on = value;
        emit switchedOnChanged();
    }
    bool on = false;
};

// Receives switches through queued calls in its own thread.
class SwitchReceiver : public QObject
{
    Q_OBJECT
public:
    // Both fields are written in the receiver's thread. The test reads them after a blocking call
    // into that thread has returned.
    QSharedPointer<QtToggleSwitchObject> received;
    QThread* receivedIn = nullptr;
public slots:
    void take(QSharedPointer<QtToggleSwitchObject> s)
    {
        received = s;
        receivedIn = QThread::currentThread();
    }
};

// Takes a copy, so the caller's list keeps its order. Used where the order of a difference is not
// part of the check.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TstObservables : public QObject
{
    Q_OBJECT

private slots:
    void setReportsSetDifference_data();
    void setReportsSetDifference();
    void resetAlwaysSignals();
    void toggleSwitchProperty();
    void switchesTravelAsObjects();
};

void TstObservables::setReportsSetDifference_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("signalled");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("removed");

    QTest::newRow("same strings, other order") << QStringList{"a", "b"} << QStringList{"b", "a"} << false
                                               << QStringList() << QStringList();
    // As sets this goes from {a} to {a, b}, so b is reported once and the second a not at all.
    QTest::newRow("duplicates collapse") << QStringList{"a"} << QStringList{"a", "a", "b"} << true
                                         << QStringList{"b"} << QStringList();
    QTest::newRow("duplicate only") << QStringList{"a"} << QStringList{"a", "a"} << false << QStringList()
                                    << QStringList();
    QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList() << true << QStringList()
                             << QStringList{"a", "b"};
    QTest::newRow("both ways") << QStringList{"a", "b", "c"} << QStringList{"c", "d", "e"} << true
                               << QStringList{"d", "e"} << QStringList{"a", "b"};
    QTest::newRow("case matters") << QStringList{"a"} << QStringList{"A"} << true << QStringList{"A"}
                                  << QStringList{"a"};
}

void TstObservables::setReportsSetDifference()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, signalled);
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);

    QtStringList list(before);
    QSignalSpy changed(&list, &QtStringList::changed);
    QSignalSpy wasReset(&list, &QtStringList::wasReset);
    list.set(after);

    QCOMPARE(list.list(), after); // order and duplicates as given
    QCOMPARE(wasReset.count(), 0);
    QCOMPARE(changed.count(), signalled ? 1 : 0);
    // Rows without a signal leave the spy empty, and first() must not be called on an empty list.
    if (signalled) {
        QCOMPARE(sorted(changed.first().at(0).toStringList()), added);
        QCOMPARE(sorted(changed.first().at(1).toStringList()), removed);
    }
}

void TstObservables::resetAlwaysSignals()
{
    QtStringList list({"a", "b"});
    QSignalSpy changed(&list, &QtStringList::changed);
    QSignalSpy wasReset(&list, &QtStringList::wasReset);
    // Same content as before, yet it counts as a reset. Neither call may emit changed.
    list.reset({"a", "b"});
    list.reset({"x"});
    QCOMPARE(wasReset.count(), 2);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list.list(), QStringList{"x"});

    // a later set compares with what reset stored
    list.set({"x", "y"});
    // The spy has run since before the resets, so this one entry comes from set() going from {x}
    // to {x, y}.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toStringList(), QStringList{"y"});
}

void TstObservables::toggleSwitchProperty()
{
    PlainSwitch s;
    // An unknown name gives index -1 and with it an invalid property, which the next check
    // catches.
    const QMetaProperty p = s.metaObject()->property(s.metaObject()->indexOfProperty("switchedOn"));
    QVERIFY(p.isValid());
    QVERIFY(!p.isWritable());
    QCOMPARE(p.notifySignal().name(), QByteArray("switchedOnChanged"));

    QSignalSpy spy(&s, &QtToggleSwitchObject::switchedOnChanged);
    s.set(true);
    QCOMPARE(s.property("switchedOn").toBool(), true);
    QCOMPARE(spy.count(), 1);
}

void TstObservables::switchesTravelAsObjects()
{
    QtToggleSwitchObject::registerMetatypes();
    const QMetaType type = QMetaType::fromName("QSharedPointer<QtToggleSwitchObject>");
    QVERIFY(type.isValid());
    QtToggleSwitchObject::registerMetatypes(); // no second registration, no warning
    QCOMPARE(QMetaType::fromName("QSharedPointer<QtToggleSwitchObject>").id(), type.id());

    auto on = QSharedPointer<PlainSwitch>::create();
    on->set(true);
    const QSharedPointer<QtToggleSwitchObject> asSwitch = on;
    const QVariant v = QVariant::fromValue(asSwitch);
    // Qt can convert a shared pointer to a QObject class into a plain QObject*, which lets code
    // read the property without knowing the switch type.
    QVERIFY(v.canConvert<QObject*>());
    QObject* object = v.value<QObject*>();
    QCOMPARE(object, on.data());
    QCOMPARE(object->property("switchedOn").toBool(), true);

    // queued, by name, as a module in another thread gets it
    QThread other;
    other.start();
    SwitchReceiver receiver;
    receiver.moveToThread(&other);
    QVERIFY(QMetaObject::invokeMethod(&receiver, "take", Qt::QueuedConnection,
                                      Q_ARG(QSharedPointer<QtToggleSwitchObject>, asSwitch)));
    // Posted behind take() in the same event queue, so when this empty call returns, take() has
    // finished and its fields can be read here.
    QMetaObject::invokeMethod(&receiver, [] {}, Qt::BlockingQueuedConnection);
    QVERIFY(receiver.received == asSwitch);
    QCOMPARE(receiver.receivedIn, &other);
    // Stopped before the scope ends, as receiver is destroyed first and the thread it lives in
    // right after.
    other.quit();
    other.wait();
}

QTEST_GUILESS_MAIN(TstObservables)
#include "tst_observables.moc"
