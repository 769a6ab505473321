/*
 * Moves child tests from a waiting list to an in-progress list and starts them. A child's
 * runningChanged leads to onTestRunningChanged, which drops an ended child, takes over its error
 * flags and calls processTestsToDoOrStop again until nothing is left to do. Children may end
 * inside start(), and a signal's receiver may destroy this unit, so state is checked again after
 * such calls.
 */
#include "qtabstractcomplextestunit.h"

#include <QPointer>

QtAbstractComplexTestUnit::QtAbstractComplexTestUnit(const QString& uid, bool sequential, QObject* parent)
    : QtAbstractTestUnit(parent), m_uid(uid.isEmpty() ? QStringLiteral("AppComplexSelfTestUnit") : uid),
      m_sequential(sequential)
{
}

void QtAbstractComplexTestUnit::addTest(const QSharedPointer<QtAbstractTestUnit>& test)
{
    // The shared pointer keeps the child alive while it waits and runs; it must not be null, as
    // its signals are connected next.
    m_testsToDo.append(test);
    connect(test.data(), &QtAbstractTestUnit::runningChanged, this, &QtAbstractComplexTestUnit::onTestRunningChanged);
    connect(test.data(), &QtAbstractTestUnit::log, this, &QtAbstractComplexTestUnit::onTestLog);
    if (running())
        processTestsToDoOrStop();
}

void QtAbstractComplexTestUnit::start()
{
    if (running())
        return;
    setRunning(true);
    // A receiver of runningChanged may add tests, which can run the unit to its end before
    // setRunning returns.
    if (running())
        processTestsToDoOrStop();
}

void QtAbstractComplexTestUnit::stop()
{
    if (!running() || m_stopping)
        return;
    // Set before the children are told: when the last one ends inside its stop(), the unit must
    // end instead of starting waiting tests.
    m_stopping = true;
    // a child may end inside its stop() and leave the list
    const auto inProgress = m_testsInProgress;
    for (const auto& test : inProgress)
        test->stop();
}

void QtAbstractComplexTestUnit::processTestsToDoOrStop()
{
    if (!running())
        return;
    if (isNothingToDo()) {
        setRunning(false);
        return;
    }
    // An introvert enters this list only while it is empty, so the first entry alone tells whether
    // one is in progress.
    if (!m_testsInProgress.isEmpty() && (m_testsInProgress.first()->isIntrovert() || m_sequential))
        return;
    // A simple child runs and ends inside start(), which re-enters here:
    // both lists are read afresh on every turn.
    while (!m_testsToDo.isEmpty()) {
        // A copy, not a reference: it keeps the child alive through start() even if the child ends
        // there and leaves both lists.
        const QSharedPointer<QtAbstractTestUnit> test = m_testsToDo.first();
        // Order is kept: an introvert waiting behind two running tests also holds back the tests
        // queued after it until both have ended.
        if (test->isIntrovert() && !m_testsInProgress.isEmpty())
            return;
        m_testsToDo.removeFirst();
        // Must come before start(), because a child that ends inside it is looked up in this list.
        m_testsInProgress.append(test);
        // A child that ends inside start() may end this unit, and its owner may then drop it.
        const QPointer<QtAbstractComplexTestUnit> alive(this);
        test->start();
        if (!alive || !running() || m_sequential)
            return;
    }
}

void QtAbstractComplexTestUnit::onTestRunningChanged()
{
    auto* test = qobject_cast<QtAbstractTestUnit*>(sender());
    if (!test)
        return;
    emitLogForTest(test, test->running() ? QStringLiteral("Starting...") : QStringLiteral("Done."), Info);
    if (test->running())
        return;
    const int index = findTestInProgressIndex(test);
    if (index < 0)
        return;
    // Holds the child while it is still inside its own signal, though the list has let it go.
    const QSharedPointer<QtAbstractTestUnit> finished = m_testsInProgress.takeAt(index);
    if (finished->hasErrors())
        setHasErrors(true);
    if (finished->hasFatalErrors())
        setHasFatalErrors(true);
    const QPointer<QtAbstractComplexTestUnit> alive(this);
    emit testFinished(finished);
    if (alive && running())
        processTestsToDoOrStop();
}

void QtAbstractComplexTestUnit::onTestLog(QString text, QtAbstractTestUnit::LogRecordCategory category)
{
    if (auto* test = qobject_cast<QtAbstractTestUnit*>(sender()))
        emitLogForTest(test, text, category);
}

void QtAbstractComplexTestUnit::emitLogForTest(const QtAbstractTestUnit* test, const QString& text,
                                               LogRecordCategory category)
{
    emit log(QLatin1Char('[') + test->uid() + QStringLiteral("] ") + text, category);
}

int QtAbstractComplexTestUnit::findTestInProgressIndex(QtAbstractTestUnit* test) const
{
    for (int i = 0; i < m_testsInProgress.size(); ++i) {
        if (m_testsInProgress.at(i).data() == test)
            return i;
    }
    return -1;
}

bool QtAbstractComplexTestUnit::isNothingToDo() const
{
    // A child in progress keeps the unit running. Without one, a fatal error or a stop ends it
    // even with tests still waiting.
    return m_testsInProgress.isEmpty() && (hasFatalErrors() || m_stopping || m_testsToDo.isEmpty());
}
