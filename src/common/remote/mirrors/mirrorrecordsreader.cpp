#include "mirrorrecordsreader.h"

#include "qtapplogstream.h"

namespace {
bool isRecordMap(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantHash || type == QMetaType::QVariantMap;
}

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

bool readEventId(const QVariantHash& hash, const char* owner, qint64* id)
{
    if (toDownloadId(hash.value(QStringLiteral("id")), id))
        return true;
    OMX_LOG_DEFAULT << "[" << owner << "]: skipped an event without a download id";
    return false;
}
