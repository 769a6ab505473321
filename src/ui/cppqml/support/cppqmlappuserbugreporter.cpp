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
    : QObject(parent), m_reporter(makeReporter ? trackQObject(makeReporter()) : nullptr),
      m_errorToText(std::move(errorToText))
{
    if (!m_reporter)
        return;
    if (reporterThread)
        m_reporter->moveToThread(reporterThread);
    // Runs in the reporter's thread: the state is guarded for that.
    connect(m_reporter, &QtRunningObject::running, this, &CppQmlAppUserBugReporter::onRunning, Qt::DirectConnection);
}

CppQmlAppUserBugReporter::~CppQmlAppUserBugReporter()
{
    if (m_reporter) {
        disconnect(m_reporter, nullptr, this, nullptr);
        m_reporter->deleteLater();
    }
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
    if (!m_reporter || title.isEmpty() || description.isEmpty())
        return;
    QMetaObject::invokeMethod(m_reporter, "send", Qt::AutoConnection, Q_ARG(QString, title),
                              Q_ARG(QString, description), Q_ARG(QString, name), Q_ARG(QString, email),
                              Q_ARG(bool, sendLogs));
}

void CppQmlAppUserBugReporter::onRunning(bool isRunning)
{
    QString text;
    if (!isRunning && m_reporter) {
        const AbstractError result = m_reporter->error();
        if (result.isError() && m_errorToText)
            text = m_errorToText->toString(result, false);
    }
    bool errorChangedNow = false;
    bool sendingChangedNow = false;
    {
        QMutexLocker lock(&m_mutex);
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
