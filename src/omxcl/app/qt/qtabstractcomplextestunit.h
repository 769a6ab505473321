#pragma once

#include <QList>
#include <QSharedPointer>

#include "qtabstracttestunit.h"

// Runs its child tests, one at a time or all that may start, and passes their
// lines on with "[uid] " in front. It runs once: after a stop, or once every
// child has run, a new start ends at once.
class QtAbstractComplexTestUnit : public QtAbstractTestUnit
{
    Q_OBJECT
public:
    explicit QtAbstractComplexTestUnit(const QString& uid = QString(), bool sequential = false,
                                       QObject* parent = nullptr);

    QString uid() const override { return m_uid; }
    // Starts only when none of its siblings is in progress.
    bool isIntrovert() const override { return true; }

    // A test added while running is taken up at once.
    void addTest(const QSharedPointer<QtAbstractTestUnit>& test);

public slots:
    void start() override;
    // Stops the tests in progress and starts no others; the unit ends once the
    // last of them has ended.
    void stop() override;

signals:
    void testFinished(QSharedPointer<QtAbstractTestUnit> test);

private slots:
    void processTestsToDoOrStop();
    void onTestRunningChanged();
    void onTestLog(QString text, QtAbstractTestUnit::LogRecordCategory category);

private:
    void emitLogForTest(const QtAbstractTestUnit* test, const QString& text, LogRecordCategory category);
    int findTestInProgressIndex(QtAbstractTestUnit* test) const;
    bool isNothingToDo() const;

    QString m_uid;
    bool m_sequential;
    QList<QSharedPointer<QtAbstractTestUnit>> m_testsInProgress;
    QList<QSharedPointer<QtAbstractTestUnit>> m_testsToDo;
    bool m_stopping = false;
};
