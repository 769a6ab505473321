/*
 * Tests the unit that runs other test units in sequence or in parallel, and the log model that
 * shows its lines. Two kinds of children drive it: simple ones, which do their work and end inside
 * start(), and manual ones, which stay running until the test ends them. When a child ends, the
 * parent takes over its error flags and starts what may run next within the same call, so results
 * can be checked directly without an event loop. Log lines travel upwards through signals and gain
 * a prefix at each level.
 */
#include <QtTest>
#include <QSignalSpy>

#include "app/qt/qtabstractcomplextestunit.h"
#include "app/qt/qtsimpletestunit.h"
#include "app/qt/qttestunitlogmodel.h"

namespace {

using Category = QtAbstractTestUnit::LogRecordCategory;

// A test whose work goes on after start() and ends when the test says so.
class ManualUnit : public QtAbstractTestUnit
{
    Q_OBJECT
public:
    ManualUnit(const QString& uid, bool introvert = false) : m_uid(uid), m_introvert(introvert) {}

    QString uid() const override { return m_uid; }
    bool isIntrovert() const override { return m_introvert; }
    void start() override
    {
        // Counters rather than flags, so that a second start or stop of the same unit would show.
        ++starts;
        setRunning(true);
    }
    void stop() override
    {
        ++stops;
        // With endOnStop off the unit keeps running after stop(), which lets a test see whether
        // the parent waits for it.
        if (endOnStop)
            finish();
    }
    void finish(bool errors = false, bool fatal = false)
    {
        // The flags are set before running goes off, because the parent reacts to that change and
        // reads them at that moment.
        setHasErrors(errors);
        setHasFatalErrors(fatal);
        setRunning(false);
    }
    void say(const QString& text, Category category = QtAbstractTestUnit::Info) { emit log(text, category); }
    using QtAbstractTestUnit::setProgress;

    int starts = 0;
    int stops = 0;
    bool endOnStop = true;

private:
    QString m_uid;
    bool m_introvert;
};

// Collects the lines a unit emits.
struct LogCollector
{
    // The connection has no receiver object and captures this, so it lasts as long as the unit.
    // The unit must not log after the collector is gone, and a collector must not be copied or
    // moved.
    explicit LogCollector(QtAbstractTestUnit* unit)
    {
        QObject::connect(unit, &QtAbstractTestUnit::log, [this](const QString& text, Category category) {
            lines << text;
            categories << category;
        });
    }
    QStringList lines;
    QList<Category> categories;
};

// Makes a child that notes its uid in the journal, logs one line and ends inside start(). The
// journal pointer is captured by value, so the list must still exist when the unit runs.
QSharedPointer<QtSimpleTestUnit> simple(const QString& uid, QStringList* journal, bool errors = false,
                                        bool fatal = false)
{
    return QSharedPointer<QtSimpleTestUnit>::create(
        uid, [=](const QtSimpleTestUnit::Log& log, const QtSimpleTestUnit::SetFlag& setHasErrors,
                 const QtSimpleTestUnit::SetFlag& setHasFatalErrors) {
            journal->append(uid);
            // Logged as a warning so that the line's category differs from the Info of the
            // parent's own "Starting..." line.
            log(QStringLiteral("ran"), QtAbstractTestUnit::Warning);
            if (errors)
                setHasErrors(true);
            if (fatal)
                setHasFatalErrors(true);
        });
}

// Reads the unit from the first argument of each recorded signal. The spy stores shared pointers,
// so finished children stay alive as long as it does.
QStringList uids(const QSignalSpy& finished)
{
    QStringList result;
    for (const auto& args : finished)
        result << args.at(0).value<QSharedPointer<QtAbstractTestUnit>>()->uid();
    return result;
}

} // namespace

class TstSelfTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyUnitEndsAtOnce();
    void sequentialRunsInOrder();
    void sequentialWaitsForEachChild();
    void parallelStartsAllInOnePass();
    void introvertWaitsForSiblings();
    void fatalErrorsStopTheRest_data();
    void fatalErrorsStopTheRest();
    void stopEndsAfterRunningChildren();
    void testAddedWhileRunningStarts();
    void unitDroppedByItsParentWhileStartingAChild();
    void nestedLinesCarryOnePrefixPerLevel();
    void progressStaysInRange();
    void logModelRowsAndRoles();
    void sharedPointersReachQmlAsObjects();
};

// With no children, running goes on and off again inside start(), which makes two changes.
void TstSelfTest::emptyUnitEndsAtOnce()
{
    QtAbstractComplexTestUnit unit;
    QCOMPARE(unit.uid(), QStringLiteral("AppComplexSelfTestUnit"));
    QVERIFY(unit.isIntrovert());
    QSignalSpy runningChanged(&unit, &QtAbstractTestUnit::runningChanged);
    unit.start();
    QCOMPARE(runningChanged.count(), 2);
    QVERIFY(!unit.running());
    QVERIFY(!unit.hasErrors());
}

void TstSelfTest::sequentialRunsInOrder()
{
    QStringList journal;
    // The second constructor argument chooses the mode: true runs the children one after another,
    // false side by side.
    QtAbstractComplexTestUnit unit(QStringLiteral("all"), true);
    for (const char* uid : {"a", "b", "c"})
        unit.addTest(simple(uid, &journal));
    // Connected before the start, as the whole run, including its first line, happens inside
    // unit.start().
    LogCollector log(&unit);
    QSignalSpy finished(&unit, &QtAbstractComplexTestUnit::testFinished);
    unit.start();

    QCOMPARE(journal, (QStringList{"a", "b", "c"}));
    QCOMPARE(uids(finished), (QStringList{"a", "b", "c"}));
    // The parent itself adds the "Starting..." and "Done." lines around the child's own line; all
    // three carry the child's uid.
    QCOMPARE(log.lines, (QStringList{"[a] Starting...", "[a] ran", "[a] Done.", "[b] Starting...", "[b] ran",
                                     "[b] Done.", "[c] Starting...", "[c] ran", "[c] Done."}));
    QCOMPARE(log.categories.at(0), QtAbstractTestUnit::Info);
    QCOMPARE(log.categories.at(1), QtAbstractTestUnit::Warning);
    QVERIFY(!unit.running());
    QVERIFY(!unit.hasErrors());

    unit.start(); // runs once: a second start ends at once
    QCOMPARE(journal.size(), 3);
    QVERIFY(!unit.running());
}

void TstSelfTest::sequentialWaitsForEachChild()
{
    QtAbstractComplexTestUnit unit(QStringLiteral("all"), true);
    auto a = QSharedPointer<ManualUnit>::create("a");
    auto b = QSharedPointer<ManualUnit>::create("b");
    unit.addTest(a);
    unit.addTest(b);
    unit.start();
    QCOMPARE(a->starts, 1);
    QCOMPARE(b->starts, 0);
    // Ends a with errors that are not fatal, so b has to be started before this call returns.
    a->finish(true);
    QCOMPARE(b->starts, 1);
    QVERIFY(unit.running());
    QVERIFY(unit.hasErrors()); // taken from a as soon as it ended
    b->finish();
    QVERIFY(!unit.running());
    QVERIFY(unit.hasErrors()); // never cleared by a later child
}

void TstSelfTest::parallelStartsAllInOnePass()
{
    QtAbstractComplexTestUnit unit(QStringLiteral("all"), false);
    QList<QSharedPointer<ManualUnit>> children;
    QStringList startOrder;
    for (const char* uid : {"a", "b", "c"}) {
        children << QSharedPointer<ManualUnit>::create(uid);
        // The order is taken from the signal, since the start counters can't show which unit came
        // first. The lambda captures a raw pointer: a shared one would be held by the unit's own
        // connection and keep the unit alive for good.
        connect(children.last().data(), &QtAbstractTestUnit::runningChanged, this,
                [&startOrder, child = children.last().data()] {
                    // The signal also comes when a unit ends, and those changes must not be added
                    // to the order.
                    if (child->running())
                        startOrder << child->uid();
                });
        unit.addTest(children.last());
    }
    unit.start();
    QCOMPARE(startOrder, (QStringList{"a", "b", "c"}));
    // The children end in a different order from their start; the parent may stop only with the
    // last one, here the first started.
    children[1]->finish();
    children[2]->finish();
    QVERIFY(unit.running());
    children[0]->finish();
    QVERIFY(!unit.running());
}

void TstSelfTest::introvertWaitsForSiblings()
{
    QtAbstractComplexTestUnit unit(QStringLiteral("all"), false);
    auto a = QSharedPointer<ManualUnit>::create("a");
    // The second argument makes b an introvert, which must not start beside a test that is already
    // running.
    auto b = QSharedPointer<ManualUnit>::create("b", true);
    auto c = QSharedPointer<ManualUnit>::create("c");
    unit.addTest(a);
    unit.addTest(b);
    unit.addTest(c);
    unit.start();
    QCOMPARE(a->starts, 1);
    QCOMPARE(b->starts, 0);
    QCOMPARE(c->starts, 0); // tests stay in their order behind a waiting introvert

    a->finish();
    QCOMPARE(b->starts, 1);
    QCOMPARE(c->starts, 1); // the pass that started the introvert goes on behind it

    // while an introvert is first in progress, nothing else starts
    auto d = QSharedPointer<ManualUnit>::create("d");
    // At this point b and c are running and b, the introvert, is the earlier one, so d is held
    // back.
    unit.addTest(d);
    QCOMPARE(d->starts, 0);
    // c still runs here, but it is no introvert, so d may start beside it.
    b->finish();
    QCOMPARE(d->starts, 1);
    c->finish();
    d->finish();
    QVERIFY(!unit.running());

    // a complex child is introvert too: it waits for a running sibling
    QStringList journal;
    QtAbstractComplexTestUnit outer(QStringLiteral("outer"), false);
    auto first = QSharedPointer<ManualUnit>::create("first");
    auto inner = QSharedPointer<QtAbstractComplexTestUnit>::create(QStringLiteral("inner"), true);
    inner->addTest(simple("x", &journal));
    outer.addTest(first);
    outer.addTest(inner);
    outer.start();
    QVERIFY(journal.isEmpty());
    // Ending this one child starts the inner unit, runs x inside it and ends the outer unit, all
    // before the call returns.
    first->finish();
    QCOMPARE(journal, QStringList{"x"});
    QVERIFY(!outer.running());
}

void TstSelfTest::fatalErrorsStopTheRest_data()
{
    QTest::addColumn<bool>("errors");
    QTest::addColumn<bool>("fatal");
    // The child that raises the flags is b, so it is itself in the list of those that ran; a fatal
    // error only keeps c from starting.
    QTest::addColumn<QStringList>("ran");
    QTest::addColumn<bool>("unitErrors");

    QTest::newRow("errors go on") << true << false << QStringList{"a", "b", "c"} << true;
    // The two flags are passed on separately: a fatal error stops the run without marking the
    // parent as having errors.
    QTest::newRow("fatal alone") << false << true << QStringList{"a", "b"} << false;
    QTest::newRow("fatal with errors") << true << true << QStringList{"a", "b"} << true;
}

void TstSelfTest::fatalErrorsStopTheRest()
{
    QFETCH(bool, errors);
    QFETCH(bool, fatal);
    QFETCH(QStringList, ran);
    QFETCH(bool, unitErrors);

    QStringList journal;
    QtAbstractComplexTestUnit unit(QStringLiteral("all"), true);
    unit.addTest(simple("a", &journal));
    unit.addTest(simple("b", &journal, errors, fatal));
    unit.addTest(simple("c", &journal));
    unit.start();
    QCOMPARE(journal, ran);
    QVERIFY(!unit.running());
    QCOMPARE(unit.hasFatalErrors(), fatal);
    QCOMPARE(unit.hasErrors(), unitErrors);
}

void TstSelfTest::stopEndsAfterRunningChildren()
{
    QtAbstractComplexTestUnit notRunning;
    auto never = QSharedPointer<ManualUnit>::create("never");
    notRunning.addTest(never);
    // Stopping a unit that isn't running must not reach its children.
    notRunning.stop();
    QCOMPARE(never->stops, 0);

    QtAbstractComplexTestUnit unit(QStringLiteral("all"), false);
    auto a = QSharedPointer<ManualUnit>::create("a");
    auto b = QSharedPointer<ManualUnit>::create("b");
    // As an introvert this one waits behind a and b, so it stands for a test that has not started
    // when the stop comes.
    auto later = QSharedPointer<ManualUnit>::create("later", true);
    for (const auto& child : {a, b, later})
        unit.addTest(child);
    unit.start();
    a->endOnStop = false; // a needs time to wind down
    QSignalSpy runningChanged(&unit, &QtAbstractTestUnit::runningChanged);

    unit.stop();
    // A second stop while a is winding down must not be passed on again; both stop counters stay
    // at 1.
    unit.stop();
    QCOMPARE(a->stops, 1);
    QCOMPARE(b->stops, 1);
    QVERIFY(unit.running());
    a->finish();
    QVERIFY(!unit.running());
    // The spy was created after the start, so the single change is the one from running to ended.
    QCOMPARE(runningChanged.count(), 1);
    QCOMPARE(later->starts, 0);

    unit.start(); // a stopped unit does not run again
    QVERIFY(!unit.running());
    QCOMPARE(later->starts, 0);
}

// A test added to a running parallel unit is started by addTest itself; no further start() is
// needed.
void TstSelfTest::testAddedWhileRunningStarts()
{
    QtAbstractComplexTestUnit unit(QStringLiteral("all"), false);
    auto a = QSharedPointer<ManualUnit>::create("a");
    unit.addTest(a);
    unit.start();
    auto b = QSharedPointer<ManualUnit>::create("b");
    unit.addTest(b);
    QCOMPARE(b->starts, 1);
    a->finish();
    b->finish();
    QVERIFY(!unit.running());
}

// The inner unit's last child ends inside its start(): the inner unit ends
// there, and the outer one drops its only reference while the inner one is
// still inside its own loop.
void TstSelfTest::unitDroppedByItsParentWhileStartingAChild()
{
    QStringList journal;
    QtAbstractComplexTestUnit outer(QStringLiteral("outer"), false);
    auto first = QSharedPointer<ManualUnit>::create("first");
    {
        // The block ends this local reference, which leaves the outer unit as the only owner of
        // the inner one.
        auto inner = QSharedPointer<QtAbstractComplexTestUnit>::create(QStringLiteral("inner"), true);
        inner->addTest(first);
        inner->addTest(simple("x", &journal));
        outer.addTest(inner);
    }
    // No spy on the outer unit's testFinished: it would hold the inner unit.
    outer.start();
    QVERIFY(outer.running());
    first->finish();
    // Getting here means the inner unit's loop came back after its owner had let go of it; x must
    // have run and the outer unit must have ended.
    QCOMPARE(journal, QStringList{"x"});
    QVERIFY(!outer.running());
}

void TstSelfTest::nestedLinesCarryOnePrefixPerLevel()
{
    QtAbstractComplexTestUnit c(QStringLiteral("c"));
    auto b = QSharedPointer<QtAbstractComplexTestUnit>::create(QStringLiteral("b"));
    auto a = QSharedPointer<ManualUnit>::create("a");
    b->addTest(a);
    c.addTest(b);
    LogCollector ofB(b.data());
    LogCollector ofC(&c);
    c.start();
    // The line reaches b as "[a] x" and c as "[b] [a] x": each parent puts its child's uid in
    // front and leaves its own out.
    a->say(QStringLiteral("x"), QtAbstractTestUnit::Error);
    a->finish();

    QVERIFY(ofB.lines.contains(QStringLiteral("[a] x")));
    QCOMPARE(ofC.lines, (QStringList{"[b] Starting...", "[b] [a] Starting...", "[b] [a] x", "[b] [a] Done.",
                                     "[b] Done."}));
    // Index 2 is the line said by a; its category has to survive both levels.
    QCOMPARE(ofC.categories.at(2), QtAbstractTestUnit::Error);
    QVERIFY(!c.running());
}

void TstSelfTest::progressStaysInRange()
{
    ManualUnit unit("p");
    QSignalSpy progressChanged(&unit, &QtAbstractTestUnit::progressChanged);
    // Values out of range are ignored, not clamped: clamping 150 to 100 would emit a signal.
    // Setting 0 is silent as well, because progress starts there.
    unit.setProgress(150);
    unit.setProgress(-1);
    unit.setProgress(0);
    QCOMPARE(progressChanged.count(), 0);
    unit.setProgress(100);
    // Repeating the current value must not emit again, so the count stays at 1.
    unit.setProgress(100);
    QCOMPARE(progressChanged.count(), 1);
    QCOMPARE(unit.property("progress").toInt(), 100);
}

void TstSelfTest::logModelRowsAndRoles()
{
    QtTestUnitLogModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.log(QStringLiteral("first"), QtAbstractTestUnit::Warning);
    model.log(QStringLiteral("second"), QtAbstractTestUnit::Error);

    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(inserted.count(), 2);
    // The arguments of rowsInserted are parent, first and last row, so this reads the first new
    // row: the second line was appended as row 1.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(model.data(model.index(0), 257).toString(), QStringLiteral("first"));
    QCOMPARE(model.data(model.index(0), 258).toInt(), 1);
    QCOMPARE(model.data(model.index(1), 258).toInt(), 0);
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    // Row 5 doesn't exist, so index() returns an invalid index and data() must answer with an
    // invalid QVariant.
    QVERIFY(!model.data(model.index(5), 257).isValid());
    const QHash<int, QByteArray> roles = model.roleNames();
    // These names are what a QML delegate uses to reach the two roles, so changing them breaks
    // views without a compile error.
    QCOMPARE(roles, (QHash<int, QByteArray>{{257, "text"}, {258, "category"}}));

    // fed by the outermost unit's lines
    QtAbstractComplexTestUnit unit(QStringLiteral("all"));
    QStringList journal;
    unit.addTest(simple("a", &journal));
    connect(&unit, &QtAbstractTestUnit::log, &model, &QtTestUnitLogModel::log);
    unit.start();
    // The two earlier rows stay, and the child adds three: "Starting...", "ran" and "Done.". That
    // puts "[a] ran" in row 3.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(model.index(3), 257).toString(), QStringLiteral("[a] ran"));
}

void TstSelfTest::sharedPointersReachQmlAsObjects()
{
    auto unit = QSharedPointer<ManualUnit>::create("m");
    // Looking the types up by name shows that they are registered with exactly this spelling.
    QVERIFY(QMetaType::fromName("QtAbstractTestUnit::LogRecordCategory").isValid());
    QVERIFY(QMetaType::fromName("QSharedPointer<QtAbstractTestUnit>").isValid());
    // The variant holds a shared pointer to the base class. Qt can convert such a pointer to
    // QObject*, and the result must be the same object, not a copy.
    const QVariant v = QVariant::fromValue(unit.staticCast<QtAbstractTestUnit>());
    QCOMPARE(v.value<QObject*>(), unit.data());
}

// Runs on a QCoreApplication, so no display is needed. The moc file has to be included because
// classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TstSelfTest)
#include "tst_selftest.moc"
