/*
 * Tests whether the created files of a download have all gone from disk, and tells the caller
 * whether the answer held for the whole time of the test. Each check registers itself in a shared
 * map under the mutex, looks at the disk without holding it, then takes its entry out again.
 * Meanwhile the two slots may turn that entry to false when file operations begin or a changed
 * record belongs to a locked download.
 */
#include "abstractdownloadsmtopshelper.h"

#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

#include <QFile>
#include <qplatformdefs.h>
#include <QMutexLocker>
#include <QStringList>
#include <algorithm>

AbstractDownloadsMtOpsHelper::AbstractDownloadsMtOpsHelper(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flagsTracker,
    QSharedPointer<AbstractDownloadsLocksManager> locksManager, QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfos(std::move(runTimeInfos)),
      m_flagsTracker(std::move(flagsTracker)),
      m_locksManager(std::move(locksManager))
{
    // Direct connections mark a running check before the emitter goes on. A queued call could
    // arrive after the check had already returned its answer.
    connect(m_flagsTracker.data(), &AbstractDownloadsRunTimeInfosFlagsTracker::flagsChanged, this,
            &AbstractDownloadsMtOpsHelper::onFlagsChanged, Qt::DirectConnection);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadsMtOpsHelper::onInfosChanged, Qt::DirectConnection);
}

AbstractDownloadsMtOpsHelper::~AbstractDownloadsMtOpsHelper() = default;

quint64 AbstractDownloadsMtOpsHelper::runTimeFlags(qint64 id) const
{
    const auto lock = m_runTimeInfos->readLock();
    // The pointer is used only while the read lock is held. An unknown download gives 0, which
    // counts as no file operations.
    const AbstractDownloadRunTimeInfo* info = m_runTimeInfos->findNoLock(id, lock);
    return info ? info->flags : 0;
}

// One check per download at a time: a second call for the same id returns false at once and leaves
// allMissing untouched, as does a download that is already locked or busy.
bool AbstractDownloadsMtOpsHelper::checkAllFilesMissing(qint64 id, bool* allMissing)
{
    {
        QMutexLocker l(&m_mutex);
        if (m_checks.contains(id))
            return false;
        // The entry goes in before the lock and flag tests below, so a change that comes just
        // after those tests still finds an entry to invalidate.
        m_checks.insert(id, true);
    }
    if (m_locksManager->isLocked(id) || (runTimeFlags(id) & PerformingFilesOperations)) {
        QMutexLocker l(&m_mutex);
        m_checks.remove(id);
        return false;
    }
    // Only the created files' paths are copied: a pass over every download
    // would otherwise copy each whole record.
    QStringList paths;
    {
        const auto ref = m_infosKeeper->infoRef(id, true);
        const auto lock = ref.readLocker();
        const AbstractDownloadPersistentInfo* info = ref.info();
        if (info && !info->moduleUid.isEmpty() && info->destination.type == DdtFolder
            && !info->destination.path.isEmpty()) {
            for (int i = 0; i < info->files.size(); ++i) {
                if (info->files.at(i).isCreated())
                    paths << info->filePath(i, false);
            }
        }
    }
    // lstat answers "exists, or is a link" in one call, a dangling link included.
    const bool missing = !paths.isEmpty() && std::none_of(paths.cbegin(), paths.cend(), [](const QString& path) {
        // The search ends at the first path that exists. With no paths at all the result is "not
        // missing", so a download that has created nothing is not reported as lost.
        QT_STATBUF buf;
        return QT_LSTAT(QFile::encodeName(path).constData(), &buf) == 0;
    });
    if (allMissing)
        *allMissing = missing;
    // A lock taken meanwhile need not change the record that would tell us.
    const bool lockedMeanwhile = m_locksManager->isLocked(id);
    QMutexLocker l(&m_mutex);
    // take() both reads the verdict and removes the entry, so it must run on this path even if the
    // download was locked; being the left operand guarantees that. Otherwise later checks of this
    // id would all be refused.
    return m_checks.take(id) && !lockedMeanwhile;
}

// The caller must hold m_mutex. Ids without a check in progress are ignored, so no entries pile
// up.
void AbstractDownloadsMtOpsHelper::invalidate(qint64 id)
{
    const auto it = m_checks.find(id);
    if (it != m_checks.end())
        *it = false;
}

void AbstractDownloadsMtOpsHelper::onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags,
                                                  QList<quint64> currentFlags)
{
    QMutexLocker l(&m_mutex);
    const qsizetype count = std::min({ids.size(), prevFlags.size(), currentFlags.size()});
    for (qsizetype i = 0; i < count; ++i) {
        // Only the start of file operations matters here; a check that began while they were
        // running was already turned away.
        if ((currentFlags.at(i) & PerformingFilesOperations) && !(prevFlags.at(i) & PerformingFilesOperations))
            invalidate(ids.at(i));
    }
}

void AbstractDownloadsMtOpsHelper::onInfosChanged(QList<qint64> ids)
{
    // The locks manager has a mutex of its own; never hold both.
    QList<qint64> locked;
    for (qint64 id : std::as_const(ids)) {
        if (m_locksManager->isLocked(id))
            locked.append(id);
    }
    QMutexLocker l(&m_mutex);
    for (qint64 id : std::as_const(locked))
        invalidate(id);
}
