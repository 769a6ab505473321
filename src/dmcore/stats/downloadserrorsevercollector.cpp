/*
 * Filters the tracker's failure signals down to the first occurrence of each error kind per
 * download. A failure leads to a look at the download's last error, a comparison with the kinds
 * remembered for that id, a save and finally a signal for each new one. Removing a download
 * forgets its kinds. Both slots load the stored record before touching the hash, which would
 * otherwise be overwritten by an incomplete one.
 */
#include "downloadserrorsevercollector.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qtapplogstream.h"

#include <QVariantHash>
#include <QVariantList>
#include <algorithm>

const QString DownloadsErrorsEverCollector::ERRORS = QStringLiteral("DownloadsErrorsEverCollector:errors");

DownloadsErrorsEverCollector::DownloadsErrorsEverCollector(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                           QSharedPointer<AbstractDownloadsTracker> tracker,
                                                           QSharedPointer<QtAppMiscDataKeeper> miscData,
                                                           QObject* parent)
    : QObject(parent), m_infos(std::move(infos)), m_tracker(std::move(tracker)), m_miscData(std::move(miscData))
{
    // The infos keeper is required, as every failure is looked up in it. The tracker may be null;
    // then only removals arrive through these connections.
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &DownloadsErrorsEverCollector::onDownloadsRemoved);
    if (m_tracker) {
        // Failures of unfinished and of finished downloads share one slot and one record, so a
        // kind seen in one state is not announced again in the other.
        connect(m_tracker.data(), &AbstractDownloadsTracker::downloadsFailed, this,
                &DownloadsErrorsEverCollector::onDownloadsFailed);
        connect(m_tracker.data(), &AbstractDownloadsTracker::finishedDownloadsFailed, this,
                &DownloadsErrorsEverCollector::onDownloadsFailed);
    }
}

DownloadsErrorsEverCollector::~DownloadsErrorsEverCollector() = default;

void DownloadsErrorsEverCollector::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!m_miscData)
        return;
    const QVariantHash stored = m_miscData->read(ERRORS).toHash();
    // Filled on the side and moved into place only at the end, so a damaged record leaves m_errors
    // empty instead of half loaded. The next save then replaces the damaged record.
    QHash<qint64, DownloadErrors> loaded;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const qint64 id = it.key().toLongLong(nullptr, 10);
        DownloadErrors& errors = loaded[id];
        const QVariantList list = it.value().toList();
        for (const QVariant& element : list) {
            const AbstractError error = errorFromVariantHash(element.toHash());
            // A stored record of no error is damage: none of it is trusted.
            if (error.code == 0)
                return;
            const DownloadsErrorKind kind(error);
            // Two stored errors of equal kind collapse into the earlier one, which keeps the list
            // free of duplicates.
            if (std::none_of(errors.cbegin(), errors.cend(), [&](const auto& e) { return e.first == kind; }))
                errors.append({kind, error});
        }
    }
    m_errors = std::move(loaded);
}

void DownloadsErrorsEverCollector::save()
{
    if (!m_miscData)
        return;
    QVariantHash h;
    for (auto it = m_errors.cbegin(); it != m_errors.cend(); ++it) {
        QVariantList list;
        // Only the error is stored, since loading derives the kind from it again.
        for (const auto& [kind, error] : *it)
            list.append(toVariantHash(error));
        h.insert(QString::number(it.key()), list);
    }
    OMX_ASSERT(m_miscData->write(ERRORS, h));
}

void DownloadsErrorsEverCollector::onDownloadsFailed(QList<qint64> ids)
{
    loadIfNeeded();
    QList<std::pair<qint64, AbstractError>> found;
    {
        // The read lock covers the lookups and the reference to lastError. What is needed later is
        // copied into the lists before the lock is released.
        const auto lock = m_infos->readLock();
        for (qint64 id : std::as_const(ids)) {
            const auto ref = m_infos->infoRefNoLock(id);
            if (ref.isNull() || ref.info()->lastError->code == 0)
                continue;
            const AbstractError& error = ref.info()->lastError;
            const DownloadsErrorKind kind(error);
            DownloadErrors& errors = m_errors[id];
            // An id listed twice in one call is also caught here, because its kind was added to
            // m_errors on the first pass.
            if (std::any_of(errors.cbegin(), errors.cend(), [&](const auto& e) { return e.first == kind; }))
                continue;
            errors.append({kind, error});
            found.append({id, error});
        }
    }
    if (found.isEmpty())
        return;
    // Saving comes before the signals, so a kind is already on record when listeners hear of it.
    // Both happen after the read lock is gone, so listeners do not run under it.
    save();
    for (const auto& [id, error] : std::as_const(found))
        emit newError(id, error);
}

void DownloadsErrorsEverCollector::onDownloadsRemoved(QList<qint64> ids)
{
    loadIfNeeded();
    bool removed = false;
    // remove() has to stand on the left of the ||. With ids 7 and 9 both known, the reverse order
    // would stop at the true left by 7 and leave 9 in the hash.
    for (qint64 id : std::as_const(ids))
        removed = m_errors.remove(id) || removed;
    if (removed)
        save();
}
