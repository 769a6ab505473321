/*
 * Takes download ids and record hashes out of loosely typed values received from a peer. Lists can
 * be read in two ways: leniently, where a bad element is left out and counted, or strictly, where
 * one bad element rejects the list. Both ways, and the reader for single events, share one test of
 * what counts as an id.
 */
#include "mirrorrecordsreader.h"

#include "qtapplogstream.h"

namespace {
bool isRecordMap(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantHash || type == QMetaType::QVariantMap;
}

// Text that spells a number is accepted, as QVariant converts it: "12" gives 12, "abc" fails. On
// failure the target may have been set to 0, so callers must go by the result.
bool toDownloadId(const QVariant& value, qint64* id)
{
    if (!value.isValid())
        return false;
    bool ok = false;
    *id = value.toLongLong(&ok);
    return ok;
}
} // namespace

QList<std::pair<qint64, QVariantHash>> readRecordsWithIds(const QVariant& list, const char* owner)
{
    // A value that is no list becomes an empty one, which gives no records and no log line.
    const QVariantList elements = list.toList();
    QList<std::pair<qint64, QVariantHash>> records;
    records.reserve(elements.size());
    int skipped = 0;
    for (const QVariant& element : elements) {
        qint64 id = 0;
        if (!isRecordMap(element)) {
            ++skipped;
            continue;
        }
        QVariantHash hash = element.toHash();
        if (!toDownloadId(hash.value(QStringLiteral("id")), &id)) {
            ++skipped;
            continue;
        }
        records.append({id, std::move(hash)});
    }
    if (skipped > 0)
        OMX_LOG_DEFAULT << "[" << owner << "]: skipped " << skipped << " malformed records of " << elements.size();
    return records;
}

bool readRecordsStrictly(const QVariant& list, QList<std::pair<qint64, QVariantHash>>* records, QString* why)
{
    // Tested before converting, since toList would turn a wrong type into an empty list and the
    // batch would pass as one without records. The caller's list is left as it was in this case.
    if (list.metaType().id() != QMetaType::QVariantList) {
        *why = QStringLiteral("its records are no list");
        return false;
    }
    const QVariantList elements = list.toList();
    records->clear();
    records->reserve(elements.size());
    for (qsizetype i = 0; i < elements.size(); ++i) {
        qint64 id = 0;
        QVariantHash hash;
        // An element that is no map leaves the hash empty, so the id test below rejects it too.
        if (isRecordMap(elements.at(i)))
            hash = elements.at(i).toHash();
        if (!toDownloadId(hash.value(QStringLiteral("id")), &id)) {
            *why = QStringLiteral("record %1 of %2 names no download").arg(i).arg(elements.size());
            records->clear();
            return false;
        }
        records->append({id, std::move(hash)});
    }
    return true;
}

bool readEventId(const QVariantHash& hash, const char* owner, qint64* id)
{
    if (toDownloadId(hash.value(QStringLiteral("id")), id))
        return true;
    OMX_LOG_DEFAULT << "[" << owner << "]: skipped an event without a download id";
    return false;
}
