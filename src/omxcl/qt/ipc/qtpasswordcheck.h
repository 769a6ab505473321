#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <QSharedPointer>
#include <atomic>

#include "qtabstractpasswordkeeper.h"
#include "qtsteadyclock.h"

// Compares submitted passwords with the keeper's and slows the answers down
// after failures: the n-th wrong password in a row waits n-1 seconds (at most
// 30). The count is shared by every connection of a server.
class QtPasswordCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxDelaySteps = 30;
    static constexpr qint64 seriesForgivenAfterMs = 600000;

    QtPasswordCheck(QSharedPointer<QtAbstractPasswordKeeper> keeper, QObject* parent = nullptr);

    int nextCheckId();
    // The hold-back of the latest answer, in ms.
    qint64 lastDelayMs() const { return m_lastDelayMs; }

    // For tests: the length of one delay step (1000 ms) and the clock of a failure series.
    void setDelayStepMs(int ms);
    void setClock(QtSteadyClock::Source clock);

public slots:
    void checkEqual(int checkId, QString password);

signals:
    void result(int checkId, bool isEqual);

private:
    QSharedPointer<QtAbstractPasswordKeeper> m_keeper;
    std::atomic<int> m_nextCheckId {1};
    int m_failures = 0;
    qint64 m_seriesStart = -1;
    QSet<int> m_pending;
    int m_delayStepMs = 1000;
    qint64 m_lastDelayMs = 0;
    QtSteadyClock::Source m_clock = QtSteadyClock::system();
};
