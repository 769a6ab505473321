/*
 * Hands a bug report to a worker object that may live in another thread, and mirrors its running
 * state and last error for QML. A report goes out as a call by name to the worker; the worker's
 * running signal comes back through a lambda that ends in setState(), which updates both fields
 * under the mutex. The lambda reaches this object only through the shared guard, so a late signal
 * finds nothing once the destructor has unset it.
 */
#include "cppqmlappuserbugreporter.h"

#include "app/qt/qtqobjectstracker.h"
#include "app/qt/qtrunningobjectwithresult.h"
#include "qt/misc/qtabstracterrortostring.h"

#include <QMutexLocker>
#include <QThread>

CppQmlAppUserBugReporter::CppQmlAppUserBugReporter(const std::function<QtRunningObjectWithResult*()>& makeReporter,
                                                   QThread* reporterThread,
                                                   QSharedPointer<QtAbstractErrorToString> errorToText,
                                                   QObject* parent)
    : QObject(parent),
      m_guard(QSharedPointer<QtGuardedReceiver<CppQmlAppUserBugReporter>>::create(this)),
      m_reporter(makeReporter ? trackQObject(makeReporter()) : nullptr),
      m_errorToText(std::move(errorToText))
{
    if (!m_reporter)
        return;
    // moveToThread() works only on an object without a parent and from the thread it lives in, so
    // makeReporter must return an unparented object made in this thread.
    if (reporterThread)
        m_reporter->moveToThread(reporterThread);
    // Runs in the reporter's thread, which may be inside it while this
    // object goes in its own: the guard makes the destructor wait for it.
    QtRunningObjectWithResult* reporter = m_reporter;
    // The connection is direct, so error() is read in the thread that emits running, before the
    // reporter can go on. The guard and the error text are captured as shared pointers and stay
    // valid even if this object goes first.
    m_runningConnection = connect(
        reporter, &QtRunningObject::running, reporter,
        [guard = m_guard, reporter, errorToText = m_errorToText](bool isRunning) {
            QString text;
            // While running the text stays empty, so a new start clears the error of the previous
            // try.
            if (!isRunning) {
                const AbstractError result = reporter->error();
                if (result.isError() && errorToText)
                    text = errorToText->toString(result, false);
            }
            guard->reach([&](CppQmlAppUserBugReporter& self) { self.setState(isRunning, text); });
        },
        Qt::DirectConnection);
}

CppQmlAppUserBugReporter::~CppQmlAppUserBugReporter()
{
    // Must come before the rest: disconnect() alone would not stop a lambda that is already
    // running.
    m_guard->unset();
    disconnect(m_runningConnection);
    // The reporter may live in another thread, so it is left to that thread's event loop to delete
    // it.
    if (m_reporter)
        m_reporter->deleteLater();
}

bool CppQmlAppUserBugReporter::sending() const
{
    QMutexLocker lock(&m_mutex);
    return m_sending;
}

QString CppQmlAppUserBugReporter::error() const
{
    QMutexLocker lock(&m_mutex);
    return m_error;
}

void CppQmlAppUserBugReporter::send(QString title, QString description, QString name, QString email, bool sendLogs)
{
    // Title and description are required; without them the call is dropped and no signal tells so.
    if (!m_reporter || title.isEmpty() || description.isEmpty())
        return;
    // The slot is looked up by name at run time, so a change of its name or parameter types still
    // compiles here but the call fails. Across threads the call is queued and the arguments are
    // copied.
    QMetaObject::invokeMethod(m_reporter, "send", Qt::AutoConnection, Q_ARG(QString, title),
                              Q_ARG(QString, description), Q_ARG(QString, name), Q_ARG(QString, email),
                              Q_ARG(bool, sendLogs));
}

void CppQmlAppUserBugReporter::setState(bool isRunning, const QString& text)
{
    bool errorChangedNow = false;
    bool sendingChangedNow = false;
    {
        QMutexLocker lock(&m_mutex);
        // Changes are found under the lock but signalled after it: a directly connected handler
        // that reads error() or sending() would otherwise deadlock on the non-recursive mutex.
        errorChangedNow = text != m_error;
        m_error = text;
        sendingChangedNow = isRunning != m_sending;
        m_sending = isRunning;
    }
    if (errorChangedNow)
        emit errorChanged();
    if (sendingChangedNow)
        emit sendingChanged();
}

void CppQmlAppUserBugReporter::clearError()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_error.isEmpty())
            return;
        m_error.clear();
    }
    emit errorChanged();
}
