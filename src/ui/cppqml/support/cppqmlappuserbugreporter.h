#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <functional>

#include "qt/misc/qtguardedreceiver.h"

class QThread;
class QtAbstractErrorToString;
class QtRunningObjectWithResult;

// The "Submit a bug report" dialog's view of the bug reporter
// (App.bugReporter). The reporter runs in another thread, so sending and
// error are kept under a mutex.
class CppQmlAppUserBugReporter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    // makeReporter gives a reporter with a send(QString, QString, QString,
    // QString, bool) slot; it is moved to reporterThread when one is given.
    CppQmlAppUserBugReporter(const std::function<QtRunningObjectWithResult*()>& makeReporter,
                             QThread* reporterThread, QSharedPointer<QtAbstractErrorToString> errorToText,
                             QObject* parent = nullptr);
    ~CppQmlAppUserBugReporter() override;

    bool sending() const;
    QString error() const;

signals:
    void sendingChanged();
    void errorChanged();

public slots:
    void send(QString title, QString description, QString name, QString email, bool sendLogs);
    void clearError();

private:
    // In the reporter's thread.
    void setState(bool isRunning, const QString& error);

    QSharedPointer<QtGuardedReceiver<CppQmlAppUserBugReporter>> m_guard;
    QMetaObject::Connection m_runningConnection;
    QPointer<QtRunningObjectWithResult> m_reporter;
    QSharedPointer<QtAbstractErrorToString> m_errorToText;
    mutable QMutex m_mutex;
    bool m_sending = false;
    QString m_error;
};
