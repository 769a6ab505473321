/*
 * Decides for each download about to be added whether it gets the default schedule. Callers that
 * want none register the download's id beforehand, and that note is used up by the add. The notes
 * are touched in this object's thread alone, so they need no mutex.
 */
#include "downloadsmiscdefaultsmanager.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "miscdefaultsfornewdownloads.h"
#include "qtapplogstream.h"

#include <QThread>

#define DMDM_LOG OMX_LOG(4, 0x2) << "[DownloadsMiscDefaultsManager]: "

namespace {
// A download with this bit in its flags gets no default schedule: 0x21 & 0x20 is 0x20, so it is
// passed over.
constexpr quint64 s_miscDefaultsCreatedWithoutStart = 0x20;
}

DownloadsMiscDefaultsManager::DownloadsMiscDefaultsManager(QSharedPointer<MiscDefaultsForNewDownloads> defaults,
                                                           QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules,
                                                           QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_schedules(std::move(schedules))
{
}

void DownloadsMiscDefaultsManager::dontSetupDefaultsFor(qlonglong downloadId, Things things)
{
    // A call from another thread is queued and takes effect when this thread's event loop reaches
    // it, which must be before the add for the default to be withheld.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, downloadId, things] { dontSetupDefaultsFor(downloadId, things); },
                                  Qt::QueuedConnection);
        return;
    }
    // Adds to what earlier calls withheld; a new entry starts with no flags.
    m_withheld[downloadId] |= things;
}

void DownloadsMiscDefaultsManager::onBeforeAddDownloads(QList<QSharedPointer<AbstractDownload>> downloads)
{
    for (const auto& download : std::as_const(downloads)) {
        if (!download)
            continue;
        const qint64 id = download->id();
        const AbstractDownloadPersistentInfo& info = download->info();
        // A schedule given before the add (the new-download dialog's) is the
        // download's own: the default does not replace it.
        const bool setUp = !m_withheld.value(id).testFlag(Schedule) && m_defaults->isSchedulerEnabled()
            && info.parentDownloadId == -1 && !(info.flags & s_miscDefaultsCreatedWithoutStart)
            && !m_schedules->contains(id);
        if (setUp && !m_schedules->setRecord(id, m_defaults->schedule()))
            DMDM_LOG << "the default schedule is invalid: download #" << id << " gets none";
        // Dropped whether or not a default was set, so that the hash does not grow with each add.
        m_withheld.remove(id);
    }
}
