#include "abstractdownloadswithmissingfilesmanager.h"

#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qtapplogstream.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
constexpr int kMissingSaveDelayMs = 1000;
// Between two batches the lock stays free long enough for a waiting thread to
// wake and take it; a queued call would take it back first.
constexpr int kMissingSaveBatchPauseMs = 5;
constexpr int kMissingCheckIntervalMs = 3600000;
} // namespace

AbstractDownloadsWithMissingFilesManager::AbstractDownloadsWithMissingFilesManager(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flagsTracker,
    QSharedPointer<AbstractDownloadsManager> downloadsManager, QSharedPointer<AbstractSqlDatabaseManager> database,
    QObject* parent, Clock clock)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_runTimeInfos(std::move(runTimeInfos)),
      m_flagsTracker(std::move(flagsTracker)),
      m_downloadsManager(std::move(downloadsManager)),
      m_table(std::move(database)),
      m_saveTimer(new QTimer(this)),
      m_checkTimer(new QTimer(this)),
      m_clock(std::move(clock))
{
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kMissingSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, &AbstractDownloadsWithMissingFilesManager::saveChanges);

    const QDateTime current = now();
    const QList<std::pair<qint64, QDateTime>> stored = m_table.readAll();
    // Written under one lock and announced once for all: one signal per
    // stored row reached every listener of the run-time records at each start.
    QList<std::pair<qint64, quint64>> missingFlags;
    missingFlags.reserve(stored.size());
    // Which rows still have a download, under one lock for all of them.
    QList<bool> known;
    known.reserve(stored.size());
    {
        const auto lock = m_infosKeeper->readLock();
        for (const auto& [id, since] : stored)
            known.append(m_infosKeeper->findNoLock(id) != nullptr);
    }
    m_missingSince.reserve(stored.size());
    qsizetype row = 0;
    for (const auto& [id, storedSince] : stored) {
        if (!known.at(row++)) {
            m_pending.append(id);
            continue;
        }
        QDateTime since = storedSince;
        // A damaged date must not make the download look old enough to go.
        if (since.toSecsSinceEpoch() <= 0 || since > current) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsWithMissingFilesManager]: download " << id
                            << ": stored date " << since.toSecsSinceEpoch() << " is not valid, counting from now";
            since = current;
            m_pending.append(id);
        }
        m_missingSince.insert(id, since);
        // Treated as missing from the start: the tracker's first confirmation keeps the first date.
        missingFlags.append({id, AllFilesMissing});
    }
    // In id order as read, as the records are kept: each is found where it would be.
    m_runTimeInfos->updateFlagsOfMany(missingFlags, AllFilesMissing);

    connect(m_checkTimer, &QTimer::timeout, this, &AbstractDownloadsWithMissingFilesManager::checkForTooOldEntries);
    m_checkTimer->start(kMissingCheckIntervalMs);
    QMetaObject::invokeMethod(this, &AbstractDownloadsWithMissingFilesManager::checkForTooOldEntries,
                              Qt::QueuedConnection);

    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsWithMissingFilesManager::onDownloadsRemoved);
    connect(m_flagsTracker.data(), &AbstractDownloadsRunTimeInfosFlagsTracker::flagsChanged, this,
            &AbstractDownloadsWithMissingFilesManager::onRuntimeFlagsChanged);
    scheduleSaveChanges();
}

// What is still pending goes in one transaction: a stop soon after a start over
// many downloads whose files are gone would otherwise lose their first dates,
// and the next start would count their thirty days from then.
AbstractDownloadsWithMissingFilesManager::~AbstractDownloadsWithMissingFilesManager()
{
    savePending(m_pending.size());
}

QDateTime AbstractDownloadsWithMissingFilesManager::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void AbstractDownloadsWithMissingFilesManager::onRuntimeFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags,
                                                                     QList<quint64> currentFlags)
{
    bool any = false;
    QDateTime foundAt;
    const qsizetype count = std::min({ids.size(), prevFlags.size(), currentFlags.size()});
    for (qsizetype i = 0; i < count; ++i) {
        const quint64 current = currentFlags.at(i);
        if (!(current & AllFilesMissingCheckPerformed) || ((prevFlags.at(i) ^ current) & AllFilesMissing) == 0)
            continue;
        any = true;
        const qint64 id = ids.at(i);
        if (current & AllFilesMissing) {
            if (m_missingSince.contains(id))
                continue;
            if (!foundAt.isValid())
                foundAt = now();
            m_missingSince.insert(id, foundAt);
            m_pending.append(id);
            m_downloadsManager->deanimateDownload(id);
        } else if (m_missingSince.remove(id)) {
            m_pending.append(id);
        }
    }
    if (any)
        scheduleSaveChanges();
}

void AbstractDownloadsWithMissingFilesManager::onDownloadsRemoved(QList<qint64> ids)
{
    for (qint64 id : std::as_const(ids)) {
        if (m_missingSince.remove(id))
            m_pending.append(id);
    }
    scheduleSaveChanges();
}

void AbstractDownloadsWithMissingFilesManager::scheduleSaveChanges()
{
    if (!m_pending.isEmpty() && !m_saveTimer->isActive())
        m_saveTimer->start(kMissingSaveDelayMs);
}

void AbstractDownloadsWithMissingFilesManager::saveChanges()
{
    savePending(SaveBatchRows);
    if (!m_pending.isEmpty())
        m_saveTimer->start(kMissingSaveBatchPauseMs);
}

void AbstractDownloadsWithMissingFilesManager::sortPending()
{
    if (m_pendingSorted == m_pending.size())
        return;
    const auto middle = m_pending.begin() + m_pendingSorted;
    std::sort(middle, m_pending.end());
    std::inplace_merge(m_pending.begin(), middle, m_pending.end());
    m_pending.erase(std::unique(m_pending.begin(), m_pending.end()), m_pending.end());
    m_pendingSorted = m_pending.size();
}

void AbstractDownloadsWithMissingFilesManager::savePending(qsizetype most)
{
    sortPending();
    const QList<qint64> ids = m_pending.first(std::min(m_pending.size(), most));
    m_pending.remove(0, ids.size());
    m_pendingSorted = m_pending.size();
    if (ids.isEmpty())
        return;
    QList<std::pair<qint64, QDateTime>> rows;
    rows.reserve(ids.size());
    const bool transaction = m_table.beginTransaction();
    for (qint64 id : ids) {
        const auto it = m_missingSince.constFind(id);
        if (it != m_missingSince.cend())
            rows.append({id, it.value()});
        else
            m_table.remove(id);
    }
    m_table.save(rows);
    if (transaction)
        m_table.endTransaction(true);
}

void AbstractDownloadsWithMissingFilesManager::checkForTooOldEntries()
{
    if (!m_enabled)
        return;
    const QDateTime current = now();
    QList<qint64> ids;
    for (auto it = m_missingSince.cbegin(); it != m_missingSince.cend(); ++it) {
        if (it.value().secsTo(current) >= m_maxAgeSeconds)
            ids.append(it.key());
    }
    if (!ids.isEmpty()) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsWithMissingFilesManager]: removing " << ids.size()
                        << " downloads whose files have been missing for 30 days";
        m_downloadsManager->removeDownloads(ids, QStringLiteral("missing files"));
    }
}

void AbstractDownloadsWithMissingFilesManager::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        checkForTooOldEntries();
}
