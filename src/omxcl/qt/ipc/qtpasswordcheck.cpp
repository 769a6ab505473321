/*
 * Moves each check to the object's own thread, so the failure count and the set of pending ids
 * need no lock; the id counter is atomic instead. The comparison is made and counted at once, and
 * just the answer is held back by a timer.
 */
#include "qtpasswordcheck.h"

#include <QThread>
#include <QTimer>
#include <algorithm>

QtPasswordCheck::QtPasswordCheck(QSharedPointer<QtAbstractPasswordKeeper> keeper, QObject* parent)
    : QObject(parent), m_keeper(std::move(keeper))
{
}

int QtPasswordCheck::nextCheckId()
{
    return m_nextCheckId.fetch_add(1);
}

void QtPasswordCheck::setDelayStepMs(int ms)
{
    m_delayStepMs = ms;
}

void QtPasswordCheck::setClock(QtSteadyClock::Source clock)
{
    m_clock = std::move(clock);
}

void QtPasswordCheck::checkEqual(int checkId, QString password)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "checkEqual", Qt::QueuedConnection, Q_ARG(int, checkId),
                                  Q_ARG(QString, password));
        return;
    }
    // A second try of the same connection while its answer is held back gets none.
    if (m_pending.contains(checkId))
        return;
    const QString expected = m_keeper ? m_keeper->password() : QString();
    // No password set is no open door: an empty answer must not match it.
    const bool isEqual = !expected.isEmpty() && password.size() == expected.size() && password == expected;
    const int n = m_failures;
    // Uses the count before this try: wrong passwords number 1, 2 and 3 wait 0, 1 and 2 steps. A
    // right one after two failures waits 2 steps as well.
    int steps = std::min(n, maxDelaySteps);
    if (!isEqual) {
        m_failures = n + 1;
        if (n == 0)
            m_seriesStart = m_clock();
    } else {
        // A series that began over 10 min ago no longer delays a right password; a wrong one still
        // gets the full wait.
        if (n > 0 && m_seriesStart >= 0 && m_clock() - m_seriesStart > seriesForgivenAfterMs)
            steps = 0;
        m_failures = 0;
    }
    m_lastDelayMs = qint64(steps) * m_delayStepMs;
    if (steps == 0) {
        emit result(checkId, isEqual);
        return;
    }
    m_pending.insert(checkId);
    QTimer::singleShot(m_lastDelayMs, Qt::PreciseTimer, this, [this, checkId, isEqual] {
        m_pending.remove(checkId);
        emit result(checkId, isEqual);
    });
}
