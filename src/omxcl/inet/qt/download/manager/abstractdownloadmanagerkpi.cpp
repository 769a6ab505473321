/*
 * Counts total, finished and failed downloads over a period from one entry per recent download
 * plus undated totals for old ones. The constructor loads the stored figures or rebuilds them from
 * the keeper's records; after that the keeper's signals update the entries, fold() moves old ones
 * into the totals, and a single-shot timer writes everything to the misc data. `mutex` guards the
 * figures. Where both locks are held, the keeper's read lock is taken first, and that order has to
 * stay the same everywhere.
 */
#include "inet/qt/download/manager/abstractdownloadmanagerkpi.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qtapplogstream.h"

#include <QDataStream>
#include <QIODevice>
#include <QTimer>

namespace {

// Both ends of the stored form are ours.
constexpr QDataStream::Version s_kpiStreamVersion = QDataStream::Qt_6_4;
// The fewest bytes one stored entry takes (id and two flags; the date
// takes more): bounds what a damaged count may make us reserve.
constexpr qint64 s_kpiMinEntryBytes = 10;

struct KpiRecordState
{
    QDateTime date;
    bool finished = false;
    bool failed = false;
};

KpiRecordState kpiStateOf(const AbstractDownloadPersistentInfo& info)
{
    KpiRecordState state;
    // A download created 40 days ago and finished 5 days ago is 5 days old here; the creation time
    // serves only while there is no finish time.
    state.date = info.finishedTime.isValid() ? info.finishedTime : info.creationTime;
    state.finished = info.isFinished();
    // An error left on a finished download is no failure, so this state never has both flags set.
    state.failed = !state.finished && info.lastError->code != 0;
    return state;
}

bool kpiIsOlderThan(const QDateTime& date, const QDateTime& now, int days)
{
    // daysTo() counts midnights passed, not spans of 24 hours: 23:59 to 00:01 is one day. With a
    // limit of 30, day 30 is still recent and day 31 is old. An invalid date is never old, so such
    // an entry is not archived.
    return date.isValid() && date.daysTo(now) > days;
}

} // namespace

const QString AbstractDownloadManagerKpi::MiscDataName = QStringLiteral("DownloadManagerKpi");

AbstractDownloadManagerKpi::AbstractDownloadManagerKpi(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                                       QSharedPointer<QtAppMiscDataKeeper> miscData, QObject* parent)
    : QObject(parent), infosKeeper(std::move(infosKeeper)), miscData(std::move(miscData))
{
    Q_ASSERT(this->infosKeeper && this->miscData);
    saveTimer = new QTimer(this);
    saveTimer->setInterval(SaveDelayMs);
    saveTimer->setSingleShot(true);
    connect(saveTimer, &QTimer::timeout, this, &AbstractDownloadManagerKpi::save);

    // With nothing stored and an empty keeper, the rebuild waits for the keeper's first `reseted`
    // signal. It must run once only: a later rebuild would see just the records still present and
    // drop the counts of removed downloads.
    if (!load()) {
        if (this->infosKeeper->isEmpty())
            connect(this->infosKeeper.data(), &AbstractDownloadsInfosKeeper::reseted, this,
                    &AbstractDownloadManagerKpi::reset, Qt::SingleShotConnection);
        else
            reset();
    }
    connect(this->infosKeeper.data(), &AbstractDownloadsInfosKeeper::added, this,
            &AbstractDownloadManagerKpi::onInfosChanged);
    connect(this->infosKeeper.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadManagerKpi::onInfosChanged);
    connect(this->infosKeeper.data(), &AbstractDownloadsInfosKeeper::removed, this,
            &AbstractDownloadManagerKpi::onInfosRemoved);
}

AbstractDownloadManagerKpi::~AbstractDownloadManagerKpi() = default;

QByteArray AbstractDownloadManagerKpi::toStoredForm(const Data& data)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(s_kpiStreamVersion);
    // The order and widths here must match fromStoredForm(); a change to either needs a new
    // StoredFormatVersion, so that older bytes are rejected and the figures rebuilt.
    out << StoredFormatVersion << qint32(data.archivedTotal) << qint32(data.archivedFinished)
        << qint32(data.archivedFailed) << data.since << qint32(data.entries.size());
    for (auto it = data.entries.cbegin(); it != data.entries.cend(); ++it)
        out << qint64(it.key()) << it->date << qint8(it->finished ? 1 : 0) << qint8(it->failed ? 1 : 0);
    return bytes;
}

bool AbstractDownloadManagerKpi::fromStoredForm(const QByteArray& bytes, Data& result)
{
    if (bytes.isEmpty())
        return false;
    QDataStream in(bytes);
    in.setVersion(s_kpiStreamVersion);
    qint32 version = 0, total = 0, finished = 0, failed = 0, count = 0;
    in >> version;
    if (version != StoredFormatVersion)
        return false;
    Data data;
    in >> total >> finished >> failed >> data.since >> count;
    if (in.status() != QDataStream::Ok || count < 0)
        return false;
    data.archivedTotal = total;
    data.archivedFinished = finished;
    data.archivedFailed = failed;
    // A damaged count must not make us reserve more than the bytes left can hold.
    const qint64 left = bytes.size() - in.device()->pos();
    // A count of 1,000,000 with 200 bytes left reserves room for only 20 entries; the loop then
    // stops at the first read past the end.
    data.entries.reserve(int(qMin<qint64>(count, left / s_kpiMinEntryBytes)));
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint64 id = 0;
        Entry entry;
        qint8 entryFinished = 0, entryFailed = 0;
        in >> id >> entry.date >> entryFinished >> entryFailed;
        entry.finished = entryFinished != 0;
        entry.failed = entryFailed != 0;
        if (in.status() == QDataStream::Ok)
            data.entries.insert(id, entry);
    }
    if (in.status() != QDataStream::Ok)
        return false;
    // Assigned only after everything was read, so a failure leaves the caller's data as it was.
    result = std::move(data);
    return true;
}

bool AbstractDownloadManagerKpi::load()
{
    Data loaded;
    // Reading and parsing go into a local, so the mutex is held just for the move.
    if (!fromStoredForm(miscData->read(MiscDataName).toByteArray(), loaded))
        return false;
    QMutexLocker locker(&mutex);
    data = std::move(loaded);
    return true;
}

void AbstractDownloadManagerKpi::reset()
{
    // One moment for all records, so that a midnight passing during the walk cannot split them by
    // different limits.
    const QDateTime now = QDateTime::currentDateTime();
    Data rebuilt;
    {
        // The records in place: a table of references to every one costs
        // two atomic counts a record and a hash as large as the keeper's.
        const auto lock = infosKeeper->readLock();
        infosKeeper->forEachInfoNoLock([&](qint64 id, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                           const QSharedPointer<QReadWriteLock>&) {
            const KpiRecordState state = kpiStateOf(*info);
            if (kpiIsOlderThan(state.date, now, ArchiveAfterDays)) {
                ++rebuilt.archivedTotal;
                if (state.finished)
                    ++rebuilt.archivedFinished;
                else if (state.failed)
                    ++rebuilt.archivedFailed;
            } else {
                rebuilt.entries.insert(id, {state.date, state.finished, state.failed});
            }
            // The start date is the earliest of all dated records, including those that went
            // straight into the totals.
            if (state.date.isValid() && (!rebuilt.since.isValid() || state.date < rebuilt.since))
                rebuilt.since = state.date;
        });
    }
    {
        QMutexLocker locker(&mutex);
        data = std::move(rebuilt);
    }
    changedAndSaveLater();
}

void AbstractDownloadManagerKpi::onInfosChanged(const QList<qint64>& ids)
{
    bool changedAny = false;
    {
        // The read lock keeps the records in place while infoRefNoLock() looks them up.
        const auto lock = infosKeeper->readLock();
        QMutexLocker locker(&mutex);
        for (qint64 id : ids) {
            const AbstractDownloadsInfosKeeper::InfoRef ref = infosKeeper->infoRefNoLock(id);
            // The record may be gone by the time the signal is handled; no entry is made for it.
            if (ref.isNull())
                continue;
            const KpiRecordState state = kpiStateOf(*ref.info());
            // Creates an entry with both flags unset when the id has none.
            Entry& entry = data.entries[id];
            entry.date = state.date;
            // Noted even if no flag changes, because the new date alone may have made the entry
            // old; the next fold() looks at it.
            touchedSinceWalk.insert(id);
            // Flags are only ever set here, never cleared. A download that fails and later
            // finishes ends with both set, and the counting code tests `finished` first, so it
            // counts as finished. A finished one does not become failed.
            if (state.finished && !entry.finished) {
                entry.finished = true;
                changedAny = true;
            } else if (!entry.finished && !entry.failed && state.failed) {
                entry.failed = true;
                changedAny = true;
            }
            if (data.since.isNull() && state.date.isValid()) {
                data.since = state.date;
                changedAny = true;
            }
        }
    }
    // A new entry without an outcome or a moved date alone neither emits changed() nor starts the
    // timer; it goes out with the next save.
    if (!changedAny)
        return;
    // fold() locks the mutex itself, so it can run only after the block above has released it.
    fold();
    changedAndSaveLater();
}

void AbstractDownloadManagerKpi::fold()
{
    const QDateTime now = QDateTime::currentDateTime();
    bool folded = false;
    {
        QMutexLocker locker(&mutex);
        // Needs the mutex held. Returns the iterator after the erased entry, which lets the full
        // walk go on while erasing.
        const auto archive = [this](QHash<qint64, Entry>::iterator it) {
            ++data.archivedTotal;
            if (it->finished)
                ++data.archivedFinished;
            else if (it->failed)
                ++data.archivedFailed;
            return data.entries.erase(it);
        };
        // An entry's age in days changes with its date or as a midnight passes,
        // and every time zone's midnight falls on a quarter hour. Within one,
        // only the entries changed since can have grown old: a walk of all of
        // them at each finished download made a batch cost its square.
        const qint64 quarter = now.toSecsSinceEpoch() / (15 * 60);
        // Seconds 1800 to 2699 all give quarter 2; from 2700 it is 3 and the next call walks
        // everything. The initial -1 makes the first call a full walk.
        if (quarter != walkQuarter) {
            walkQuarter = quarter;
            entriesVisited += data.entries.size();
            for (auto it = data.entries.begin(); it != data.entries.end();) {
                if (kpiIsOlderThan(it->date, now, ArchiveAfterDays)) {
                    it = archive(it);
                    folded = true;
                } else {
                    ++it;
                }
            }
        } else {
            for (qint64 id : std::as_const(touchedSinceWalk)) {
                ++entriesVisited;
                const auto it = data.entries.find(id);
                // A touched id may have lost its entry through onInfosRemoved() in the meantime.
                if (it != data.entries.end() && kpiIsOlderThan(it->date, now, ArchiveAfterDays)) {
                    archive(it);
                    folded = true;
                }
            }
        }
        // Cleared after either branch, as the full walk has covered the touched entries too.
        touchedSinceWalk.clear();
    }
    if (folded)
        changedAndSaveLater();
}

void AbstractDownloadManagerKpi::onInfosRemoved(const QList<qint64>& ids)
{
    bool removedAny = false;
    {
        QMutexLocker locker(&mutex);
        for (qint64 id : ids) {
            // An archived download has no entry any more, so its removal leaves the totals alone.
            const auto it = data.entries.constFind(id);
            // Finished and failed downloads still count after their removal.
            if (it != data.entries.cend() && !it->finished && !it->failed) {
                data.entries.erase(it);
                removedAny = true;
            }
        }
    }
    if (removedAny)
        changedAndSaveLater();
}

// Call with the mutex released: a directly connected slot that calls kpi() would lock the
// non-recursive mutex again and deadlock. start() restarts a running timer, so with the default
// delay changes at 0 and 600 ms lead to one write at about 1600 ms.
void AbstractDownloadManagerKpi::changedAndSaveLater()
{
    saveTimer->start();
    emit changed();
}

void AbstractDownloadManagerKpi::save()
{
    QByteArray bytes;
    {
        // Only the copy into bytes needs the mutex; the write happens outside it, so that readers
        // do not wait for storage.
        QMutexLocker locker(&mutex);
        bytes = toStoredForm(data);
    }
    if (!miscData->write(MiscDataName, QVariant(bytes)))
        OMX_LOG_DEFAULT << "[AbstractDownloadManagerKpi]: the figures could not be stored";
}

AbstractDownloadManagerKpi::Value AbstractDownloadManagerKpi::kpi(int days) const
{
    const QDateTime now = QDateTime::currentDateTime();
    Value value;
    QMutexLocker locker(&mutex);
    for (const Entry& entry : data.entries) {
        // The age test also hides old entries that fold() has not archived yet, so for periods up
        // to 30 days the result does not depend on when folding last ran.
        if (days >= 0 && kpiIsOlderThan(entry.date, now, days))
            continue;
        ++value.total;
        if (entry.finished)
            ++value.finished;
        else if (entry.failed)
            ++value.failed;
    }
    // The totals carry no dates and can only be taken whole: kpi(30) leaves them out, kpi(-1) adds
    // them.
    if (days < 0 || days > ArchiveAfterDays) {
        value.total += data.archivedTotal;
        value.finished += data.archivedFinished;
        value.failed += data.archivedFailed;
    }
    return value;
}

void AbstractDownloadManagerKpi::setSaveDelayMs(int ms)
{
    saveTimer->setInterval(ms);
}

// Returns the start date of the figures, taken from a download's date, not the time of a
// calculation; null until a dated record was seen.
QDateTime AbstractDownloadManagerKpi::lastCalcTime() const
{
    QMutexLocker locker(&mutex);
    return data.since;
}
