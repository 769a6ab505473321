/*
 * Keeps flag words in two tables under one mutex: stored flags for downloads the infos keeper
 * knows, pending flags for ids it does not know yet. Reads look at both tables, while writes go to
 * one of them depending on isKnown. The keeper's signals move entries along: an add joins pending
 * bits to the stored word, and a removal or reset drops stored words and their rows.
 */
#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"

#include "inet/qt/download/abstractdownloadsmiscflagsstore.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qtapplogstream.h"

#include <QSet>

AbstractDownloadsMiscFlagsManager::AbstractDownloadsMiscFlagsManager(QObject* parent) : QObject(parent)
{
}

AbstractDownloadsMiscFlagsManager::AbstractDownloadsMiscFlagsManager(
    QSharedPointer<AbstractDownloadsMiscFlagsStore> store, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_infosKeeper(std::move(infosKeeper))
{
    if (m_store)
        m_storedFlags = m_store->readAll();
    if (!m_infosKeeper)
        return;
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &AbstractDownloadsMiscFlagsManager::onInfosReseted);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::added, this,
            &AbstractDownloadsMiscFlagsManager::onInfosAdded);
    connect(m_infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadsMiscFlagsManager::onInfosRemoved);
    // A keeper filled before the connections were made has already sent its signals, so stored
    // flags are compared with it now. An empty keeper is skipped, as every stored row would look
    // orphaned and be deleted.
    if (!m_infosKeeper->isEmpty())
        onInfosReseted();
}

AbstractDownloadsMiscFlagsManager::~AbstractDownloadsMiscFlagsManager() = default;

bool AbstractDownloadsMiscFlagsManager::isKnown(qint64 id) const
{
    // Without a keeper every id counts as known, so flags go straight to m_storedFlags.
    return !m_infosKeeper || m_infosKeeper->contains(id);
}

bool AbstractDownloadsMiscFlagsManager::hasFlags(qint64 id, int mask) const
{
    QMutexLocker locker(&m_mutex);
    // Going through uint prevents sign extension: a mask with only bit 31 set becomes 0x80000000,
    // not 0xFFFFFFFF80000000.
    const quint64 bits = quint64(uint(mask));
    return (m_pendingFlags.value(id) & bits) || (m_storedFlags.value(id) & bits);
}

void AbstractDownloadsMiscFlagsManager::setFlags(qint64 id, int flags, bool set)
{
    const quint64 bits = quint64(uint(flags));
    // Asked before locking, so m_mutex is not held during a call into the keeper.
    const bool known = isKnown(id);
    QMutexLocker locker(&m_mutex);
    QHash<qint64, quint64>& target = known ? m_storedFlags : m_pendingFlags;
    quint64& value = target[id];
    const quint64 previous = value;
    value = set ? previous | bits : previous & ~bits;
    // Pending words are not saved, and a call that changes no bit costs no write.
    if (known && value != previous && m_store)
        m_store->save(id, value);
}

void AbstractDownloadsMiscFlagsManager::onInfosAdded(QList<qint64> ids)
{
    QMutexLocker locker(&m_mutex);
    if (m_pendingFlags.isEmpty())
        return;
    bool inTransaction = false;
    for (qint64 id : std::as_const(ids)) {
        const auto pending = m_pendingFlags.constFind(id);
        if (pending == m_pendingFlags.constEnd())
            continue;
        // Copied first, because erase invalidates the iterator. The word can be 0 when flags were
        // cleared before the add; there is then nothing to join.
        const quint64 bits = *pending;
        m_pendingFlags.erase(pending);
        if (bits == 0)
            continue;
        quint64& stored = m_storedFlags[id];
        const quint64 previous = stored;
        // Pending bits are added to the stored ones: stored 0x4 and pending 0x1 give 0x5, which is
        // saved.
        stored |= bits;
        if (stored == previous || !m_store)
            continue;
        // Opened at the first word that really needs saving, so an add without changes starts no
        // transaction. If it cannot begin, the save still runs and the next one tries again.
        if (!inTransaction)
            inTransaction = m_store->beginTransaction();
        m_store->save(id, stored);
    }
    if (inTransaction && !m_store->endTransaction())
        OMX_LOG_DEFAULT << "[AbstractDownloadsMiscFlagsManager]: ASSERTION FAILED: endTransaction()";
}

void AbstractDownloadsMiscFlagsManager::onInfosRemoved(QList<qint64> ids)
{
    QMutexLocker locker(&m_mutex);
    for (qint64 id : std::as_const(ids))
        m_storedFlags.remove(id);
    if (!m_store || ids.isEmpty())
        return;
    // Also rows of downloads that had no flags: one statement per id, one transaction.
    if (!m_store->remove(ids))
        OMX_LOG_DEFAULT << "[AbstractDownloadsMiscFlagsManager]: ASSERTION FAILED: endTransaction()";
}

void AbstractDownloadsMiscFlagsManager::onInfosReseted()
{
    const QList<qint64> present = m_infosKeeper->ids();
    const QSet<qint64> known(present.begin(), present.end());
    QList<qint64> gone;
    {
        // The block ends the lock before onInfosRemoved, which takes the same non-recursive mutex
        // and would otherwise deadlock.
        QMutexLocker locker(&m_mutex);
        for (auto it = m_storedFlags.cbegin(); it != m_storedFlags.cend(); ++it) {
            if (!known.contains(it.key()))
                gone.append(it.key());
        }
    }
    if (!gone.isEmpty())
        onInfosRemoved(gone);
}
