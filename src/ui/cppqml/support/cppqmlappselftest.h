#pragma once

#include <QObject>
#include <QPointer>

class QAbstractItemModel;

// The self-test results dialog's view of the self-test (App.selfTest): the
// root test unit, its log model and a copy of the log as text.
class CppQmlAppSelfTest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* test READ test CONSTANT)
    Q_PROPERTY(QObject* log READ log CONSTANT)
public:
    CppQmlAppSelfTest(QObject* rootTestUnit, QAbstractItemModel* logModel, QObject* parent = nullptr);

    QObject* test() const;
    QObject* log() const;
    // One line per record, "[E]", "[W]" or "[I]" before its text.
    QString logText() const;

public slots:
    void copyLogToClipboard();

private:
    QPointer<QObject> m_test;
    QPointer<QAbstractItemModel> m_log;
};
