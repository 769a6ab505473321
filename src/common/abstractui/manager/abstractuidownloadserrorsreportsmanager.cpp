/*
 * Passes the user's wish for an error report on to the engine and brings the result back to QML.
 * Each id asked for waits in m_asked until its result comes. A result then goes out as two
 * signals, first with an error object for QML, then with the plain error.
 */
#include "manager/abstractuidownloadserrorsreportsmanager.h"

#include "abstractuierror.h"
#include "inet/qt/download/abstractdownloadserrorsreportsmanager.h"
#include "qtapplogstream.h"

AbstractUiDownloadsErrorsReportsManager::AbstractUiDownloadsErrorsReportsManager(
    QSharedPointer<AbstractDownloadsErrorsReportsManager> manager, QObject* parent)
    : QObject(parent), m_manager(std::move(manager))
{
    if (m_manager) {
        connect(m_manager.data(), &AbstractDownloadsErrorsReportsManager::reportFinished, this,
                &AbstractUiDownloadsErrorsReportsManager::onReportFinished);
    }
}

AbstractUiDownloadsErrorsReportsManager::~AbstractUiDownloadsErrorsReportsManager() = default;

void AbstractUiDownloadsErrorsReportsManager::reportError(qint64 downloadId)
{
    if (!m_manager)
        return;
    m_asked.insert(downloadId);
    // The engine's sender lives in its own thread.
    QMetaObject::invokeMethod(m_manager.data(), [manager = m_manager, downloadId] {
        // The lambda holds its own shared pointer, so the manager lives until the call has run.
        manager->reportError(downloadId, true);
    });
}

void AbstractUiDownloadsErrorsReportsManager::onReportFinished(qint64 downloadId, AbstractError error)
{
    // One entry serves one result: if 7 is asked for twice before any result, the first is passed
    // on and the second dropped.
    if (!m_asked.remove(downloadId))
        return;
    if (error.code != 0)
        OMX_LOG(1, 0x1) << "[AbstractUiDownloadsErrorsReportsManager " << downloadId << "]: " << error;
    emitReportFinished(downloadId, error);
}

void AbstractUiDownloadsErrorsReportsManager::emitReportFinished(qint64 downloadId, const AbstractError& error)
{
    {
        AbstractUiError uiError(error);
        emit reportFinished(downloadId, &uiError);
    }
    emit reportFinished_nonQml(downloadId, error);
}
