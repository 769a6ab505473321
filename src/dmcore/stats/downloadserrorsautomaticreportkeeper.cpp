/*
 * Keeps a running count for each kind of error the collector announces and turns the counts into
 * one query item. A new error is counted under the mutex and the whole report is then rewritten to
 * misc data, so the stored copy follows the one in memory. The stored report is read lazily, by
 * the first error or the first query. Building the query leaves the counts alone; they are cleared
 * by a separate call once the report has been submitted.
 */
#include "downloadserrorsautomaticreportkeeper.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "downloadserrorsevercollector.h"
#include "inet/qt/download/services/errorlocationcode.h"
#include "qt/db/qtappmiscdatakeeper.h"
#include "qtapplogstream.h"

#include <QVariantList>

const QString DownloadsErrorsAutomaticReportKeeper::REPORT =
    QStringLiteral("DownloadsErrorsAutomaticReportKeeper:report");

namespace {
const QString errorsReportListKey = QStringLiteral("errors");
const QString errorsReportCountKey = QStringLiteral("count");
} // namespace

DownloadsErrorsAutomaticReportKeeper::DownloadsErrorsAutomaticReportKeeper(
    QSharedPointer<DownloadsErrorsEverCollector> collector, QSharedPointer<QtAppMiscDataKeeper> miscData,
    QObject* parent)
    : QObject(parent), m_collector(std::move(collector)), m_miscData(std::move(miscData))
{
    // Counted inside the collector's emission, in its thread.
    if (m_collector) {
        // Because the slot runs in the emitting thread while a query may come from another, the
        // counts need the mutex. Without a collector nothing new is counted, but a stored report
        // can still be queried.
        connect(m_collector.data(), &DownloadsErrorsEverCollector::newError, this,
                &DownloadsErrorsAutomaticReportKeeper::onNewError, Qt::DirectConnection);
    }
}

DownloadsErrorsAutomaticReportKeeper::~DownloadsErrorsAutomaticReportKeeper() = default;

// The unnamed locker parameter makes the caller show that it holds a lock. The method must not
// lock m_mutex itself, as QMutex is not recursive and would deadlock.
void DownloadsErrorsAutomaticReportKeeper::loadReport(const QMutexLocker<QMutex>&)
{
    if (m_loaded)
        return;
    // Set before the read, so a missing store or an empty report is not tried again on each call.
    m_loaded = true;
    if (!m_miscData)
        return;
    const QVariantHash stored = m_miscData->read(REPORT).toHash();
    if (stored.isEmpty())
        return;
    m_counts.clear();
    const QVariantList errors = stored.value(errorsReportListKey).toList();
    for (const QVariant& element : errors) {
        const QVariantHash map = element.toHash();
        const AbstractError error = errorFromVariantHash(map);
        const DownloadsErrorKind kind(error);
        auto it = m_counts.find(kind);
        if (it == m_counts.end())
            it = m_counts.insert(kind, {error, 0});
        it->count = map.value(errorsReportCountKey).toInt();
    }
}

QVariantHash DownloadsErrorsAutomaticReportKeeper::serializeReport(const QMutexLocker<QMutex>&) const
{
    QVariantList errors;
    for (const Count& c : m_counts) {
        // The count shares one hash with the error's own fields, and insert replaces an existing
        // key, so no error field may be named "count".
        QVariantHash element = toVariantHash(c.error);
        element.insert(errorsReportCountKey, c.count);
        errors.append(element);
    }
    return {{errorsReportListKey, errors}};
}

void DownloadsErrorsAutomaticReportKeeper::save(const QMutexLocker<QMutex>& lock)
{
    if (!m_miscData)
        return;
    OMX_ASSERT(m_miscData->write(REPORT, serializeReport(lock)));
}

void DownloadsErrorsAutomaticReportKeeper::onNewError(qint64, AbstractError error)
{
    QMutexLocker lock(&m_mutex);
    loadReport(lock);
    const DownloadsErrorKind kind(error);
    auto it = m_counts.find(kind);
    // The first error of a kind is kept as its representative. Later ones that differ only in text
    // or place just raise the count, so the query's code comes from that first error.
    if (it == m_counts.end())
        it = m_counts.insert(kind, {error, 0});
    ++it->count;
    save(lock);
}

void DownloadsErrorsAutomaticReportKeeper::reportSubmitted()
{
    QMutexLocker lock(&m_mutex);
    if (m_counts.isEmpty())
        return;
    // Writing the emptied report as well keeps a restart from bringing the submitted counts back.
    m_counts.clear();
    save(lock);
}

QByteArray DownloadsErrorsAutomaticReportKeeper::statsQuery()
{
    QMutexLocker lock(&m_mutex);
    loadReport(lock);
    QByteArrayList entries;
    for (const Count& c : std::as_const(m_counts)) {
        const quint64 code = quint64(errorLocationCode(c.error));
        if (code == 0)
            continue;
        // The 64-bit code is written as two decimal halves, high then low, followed by the count.
        // A code of 0x0000000200000005 counted three times gives "2:5:3". Kinds whose code is 0
        // were skipped above, so the result can be empty although something is counted.
        entries.append(QByteArray::number(quint32(code >> 32)) + ':' + QByteArray::number(quint32(code)) + ':'
                       + QByteArray::number(c.count));
    }
    if (entries.isEmpty())
        return {};
    return "ders=" + entries.join(',');
}
