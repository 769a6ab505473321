/*
 * Converts new-downloads requests to and from variant maps, in two forms that differ only in how
 * the links are stored. The plain form holds a map per link, the compact form a single byte
 * string. The remaining fields go through one shared pair of helpers, so both forms agree on them.
 * When reading, the links must come first, because the selection is filled up to their number. The
 * reader with an error text picks the form by the key that is present.
 */
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"

#include "data/qt/keyvaluekey.h"

#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/compactdownloadrecords.h"

#include <QVariantList>
#include <utility>

namespace {

using keyvalue::k;

constexpr int SourceWebBrowser = 1;

QByteArray selectionToBytes(const QBitArray& selection)
{
    QByteArray bytes(selection.size(), '\0');
    for (qsizetype i = 0; i < selection.size(); ++i)
        bytes[i] = selection.testBit(i) ? 1 : 0;
    return bytes;
}

// Accepts a bit array or a byte string, where any nonzero byte means selected; any other type,
// including a missing value, starts as an empty selection. Bytes 1, 0 with five entries give 1, 0,
// 1, 1, 1. A selection longer than the entries is not shortened.
QBitArray selectionFromVariant(const QVariant& value, qsizetype entries)
{
    QBitArray selection;
    if (value.metaType().id() == QMetaType::QBitArray) {
        selection = value.toBitArray();
    } else if (value.metaType().id() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        selection.resize(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            selection.setBit(i, bytes[i] != 0);
    }
    const qsizetype known = selection.size();
    if (known < entries) {
        selection.resize(entries);
        // The end of the range is exclusive, so this sets exactly the bits that resize() added,
        // which would otherwise be clear.
        selection.fill(true, known, entries);
    }
    return selection;
}

// What both forms hold beside the links.
QVariantHash requestFieldsToVariantHash(const AbstractNewDownloadsRequest& request)
{
    QVariantHash hash{
        {k("selectedDownloads"), selectionToBytes(request.selectedDownloads)},
        {k("flags"), request.flags},
        {k("source"), request.source},
        {k("preferredDownloadType"), request.preferredDownloadType},
    };
    if (request.source == SourceWebBrowser)
        hash.insert(k("sourceWebBrowser"), request.sourceWebBrowser);
    return hash;
}

// Expects request.downloads to be filled already, since its size decides how far the selection is
// extended. Missing numeric fields read as 0.
void readRequestFields(const QVariantHash& hash, AbstractNewDownloadsRequest& request)
{
    request.selectedDownloads = selectionFromVariant(hash.value(k("selectedDownloads")), request.downloads.size());
    request.flags = hash.value(k("flags")).toInt();
    request.source = hash.value(k("source")).toInt();
    // Without the key the field keeps its default of -1, which toInt() on a missing value would
    // turn into 0.
    if (const auto it = hash.constFind(k("sourceWebBrowser")); it != hash.cend())
        request.sourceWebBrowser = it->toInt();
    request.preferredDownloadType = hash.value(k("preferredDownloadType")).toInt();
}

} // namespace

QVariantHash toVariantHash(const AbstractNewDownloadsRequest& request)
{
    QVariantList downloads;
    for (const auto& info : request.downloads) {
        // A null link still takes a place in the list as an empty map; skipping it would shift the
        // later links against their selection bits.
        if (info)
            downloads.append(QVariantHash{{k("info"), toVariantHash(*info)}});
        else
            downloads.append(QVariantHash());
    }
    QVariantHash hash = requestFieldsToVariantHash(request);
    hash.insert(k("downloads"), downloads);
    return hash;
}

AbstractNewDownloadsRequest newDownloadsRequestFromVariantHash(QVariantHash hash)
{
    AbstractNewDownloadsRequest request;
    // Taken out of the map rather than copied, so that the map keeps no second reference to the
    // list while it is emptied.
    QVariantList downloads = hash.take(k("downloads")).toList();
    request.downloads.reserve(downloads.size());
    for (QVariant& entry : downloads) {
        // The exchange leaves an empty variant in the list, so this link's map can be released at
        // the end of the iteration. An entry without "info" gives an empty map and thus a default
        // record.
        const QVariantHash info = std::exchange(entry, QVariant()).toHash().value(k("info")).toHash();
        request.downloads.append(
            QSharedPointer<AbstractDownloadPersistentInfo>::create(persistentInfoFromVariantHash(info)));
    }
    readRequestFields(hash, request);
    return request;
}

QVariantHash toCompactVariantHash(const AbstractNewDownloadsRequest& request)
{
    // The records are appended one after another behind what begin() wrote, and the count is set
    // once all are in.
    QByteArray records = CompactDownloadRecords::begin();
    // A null entry reads as the key/value form's empty entry does.
    const AbstractDownloadPersistentInfo none = persistentInfoFromVariantHash({});
    for (const auto& info : request.downloads)
        CompactDownloadRecords::write(records, 0, info ? *info : none);
    CompactDownloadRecords::setCount(records, quint32(request.downloads.size()));
    QVariantHash hash = requestFieldsToVariantHash(request);
    hash.insert(k("downloadsRecordsForm"), CompactDownloadRecords::Form);
    hash.insert(k("downloadsRecords"), records);
    return hash;
}

// Checks run from the outside in: form number, value type, then the records themselves. The
// request is reset before the first check and gets its links and fields only after the last one,
// so a failure leaves it at its defaults. `why` is written only on failure.
bool newDownloadsRequestFromVariantHash(QVariantHash hash, AbstractNewDownloadsRequest* request, QString* why)
{
    if (!hash.contains(k("downloadsRecords"))) {
        *request = newDownloadsRequestFromVariantHash(std::move(hash));
        return true;
    }
    *request = AbstractNewDownloadsRequest();
    bool known = false;
    // `known` tells a missing or non-numeric form from a real number, as toInt() gives 0 for both.
    const int form = hash.value(k("downloadsRecordsForm")).toInt(&known);
    const QVariant bytes = hash.take(k("downloadsRecords"));
    if (!known || form != CompactDownloadRecords::Form) {
        *why = QStringLiteral("its links are in an unknown form (%1)")
                   .arg(hash.value(k("downloadsRecordsForm")).toString().left(20));
        return false;
    }
    if (bytes.metaType().id() != QMetaType::QByteArray) {
        *why = QStringLiteral("its links are not a byte string");
        return false;
    }
    QList<std::pair<qint64, AbstractDownloadPersistentInfo>> records;
    QString reason;
    if (!CompactDownloadRecords::read(bytes.toByteArray(), &records, &reason)) {
        *why = QStringLiteral("its links: %1").arg(reason);
        return false;
    }
    request->downloads.reserve(records.size());
    for (auto& record : records)
        request->downloads.append(QSharedPointer<AbstractDownloadPersistentInfo>::create(std::move(record.second)));
    // Runs after the links are in, so that a short selection is extended to their number.
    readRequestFields(hash, *request);
    return true;
}
