/*
 * Turns the change signals of one download at a time into two numbers that other threads can read.
 * setDownload() attaches the object to a download, doRefresh() copies its byte counts into
 * atomics, and abort() leaves a lasting request, carried out at once or when the download reports
 * that it runs.
 */
#include "update/qt/abstractdownloadoperationprogress.h"

#include "inet/qt/download/abstractdownload.h"

#include <QThread>

AbstractDownloadOperationProgress::AbstractDownloadOperationProgress(QObject* parent) : QObject(parent) {}

void AbstractDownloadOperationProgress::setDownload(AbstractDownload* download)
{
    // The old download may live on, and its signals would otherwise write its numbers over those
    // of the new one.
    disconnect(m_changed);
    disconnect(m_running);
    m_download = download;
    m_maximum = 0;
    m_value = 0;
    // The module reports progress through changes of its record; no timer of
    // our own, so the object may end in any thread.
    if (download) {
        m_changed = connect(download, &AbstractDownload::changed, this, &AbstractDownloadOperationProgress::doRefresh);
        m_running = connect(download, &AbstractDownload::running, this, [this](bool isRunning) {
            if (isRunning && m_abortAsked)
                doAbort();
        });
    }
}

void AbstractDownloadOperationProgress::doRefresh()
{
    if (!m_download)
        return;
    const AbstractDownloadPersistentInfo& info = m_download->info();
    // With no file or several, the last values stay.
    if (info.files.size() != 1)
        return;
    const AbstractDownloadFileInfo& file = info.files.first();
    m_value = quint64(qMax<qint64>(0, file.doneBytes()));
    // A size of -1 leaves the maximum alone, which is 0 for a new download.
    if (file.size != -1)
        m_maximum = quint64(file.size);
}

bool AbstractDownloadOperationProgress::abort()
{
    m_abortAsked = true;
    if (thread() != QThread::currentThread())
        QMetaObject::invokeMethod(this, "doAbort", Qt::QueuedConnection);
    else
        doAbort();
    return true;
}

void AbstractDownloadOperationProgress::doAbort()
{
    if (m_download && m_download->isRunning())
        m_download->doCommand(AdcStop);
}
