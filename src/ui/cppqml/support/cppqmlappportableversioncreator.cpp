/*
 * Runs a portable copy and passes its progress and running state on to QML. Each create() makes a
 * new creator, lets go of the previous one, moves the new one to the file thread for the path and
 * only then starts it. A call made during a run is ignored.
 */
#include "cppqmlappportableversioncreator.h"

#include "app/qt/qtqobjectstracker.h"
#include "app/qt/qtrunningobjectwithresult.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/misc/qtabstracterrortostring.h"

CppQmlAppPortableVersionCreator::CppQmlAppPortableVersionCreator(
    std::function<QtRunningObjectWithResult*()> makeCreator, QSharedPointer<QtFileOpsThreadsManager> fileOpsThreads,
    QSharedPointer<QtAbstractErrorToString> errorToText, QObject* parent)
    : QObject(parent), m_makeCreator(std::move(makeCreator)), m_fileOpsThreads(std::move(fileOpsThreads)),
      m_errorToText(std::move(errorToText))
{
}

CppQmlAppPortableVersionCreator::~CppQmlAppPortableVersionCreator()
{
    if (m_creator) {
        disconnect(m_creator, nullptr, this, nullptr);
        // The creator may live in a file thread, so its deletion is left to that thread's event
        // loop.
        m_creator->deleteLater();
    }
}

void CppQmlAppPortableVersionCreator::create(QString path)
{
    if (!m_makeCreator || (m_creator && m_creator->isRunning()))
        return;
    QtRunningObjectWithResult* creator = trackQObject(m_makeCreator());
    if (!creator)
        return;
    // The old creator goes only once a new one exists; if the factory gives none, the earlier
    // error stays readable.
    if (m_creator) {
        disconnect(m_creator, nullptr, this, nullptr);
        m_creator->setParent(nullptr);
        m_creator->deleteLater();
    }
    m_creator = creator;
    if (m_fileOpsThreads) {
        if (QThread* thread = m_fileOpsThreads->thread(path))
            creator->moveToThread(thread);
    }
    // Connected before the start, so that no early signal is lost.
    connect(creator, &QtRunningObject::running, this, &CppQmlAppPortableVersionCreator::running);
    // This signal and the create slot are looked up by name at run time, so a creator that lacks
    // one still compiles.
    connect(creator, SIGNAL(progress(int)), this, SIGNAL(progress(int)));
    QMetaObject::invokeMethod(creator, "create", Qt::AutoConnection, Q_ARG(QString, path));
}

QString CppQmlAppPortableVersionCreator::errorString(bool shortVersion) const
{
    if (!m_creator || !m_errorToText)
        return {};
    const AbstractError error = m_creator->error();
    return error.isError() ? m_errorToText->toString(error, shortVersion) : QString();
}
