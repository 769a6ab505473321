/*
 * Writes small download records as QVariant maps and reads them back, each writer and its reader
 * using the same key strings; a key changed on one side must change on the other. Reading relies
 * on QVariant's conversions, so a missing or unconvertible entry becomes zero or empty instead of
 * raising an error. Values are not range-checked here.
 */
#include "inet/qt/download/downloadrecordskeyvalue.h"

#include <QVariantList>

namespace {

QString recordsKey(const char* key) { return QString::fromLatin1(key); }

} // namespace

QVariantHash toVariantHash(const AbstractDownloadPreviewsInfo& info)
{
    return {{recordsKey("smallPreviewId"), info.smallPreviewId},
            {recordsKey("largePreviewId"), info.largePreviewId},
            {recordsKey("flags"), info.flags}};
}

AbstractDownloadPreviewsInfo previewsInfoFromVariantHash(const QVariantHash& hash)
{
    // Each of the three fields is assigned below, so a missing key overrides the struct's own
    // default with 0.
    AbstractDownloadPreviewsInfo info;
    info.smallPreviewId = hash.value(recordsKey("smallPreviewId")).toLongLong();
    info.largePreviewId = hash.value(recordsKey("largePreviewId")).toLongLong();
    info.flags = hash.value(recordsKey("flags")).toInt();
    return info;
}

QVariantHash toVariantHash(const DownloadScheduleRecord& record)
{
    return {{recordsKey("days"), record.days}, {recordsKey("fromTime"), record.fromTime}, {recordsKey("toTime"), record.toTime}};
}

DownloadScheduleRecord scheduleRecordFromVariantHash(const QVariantHash& hash)
{
    // An empty map gives three zeros, which DownloadScheduleRecord::isNull reports as no record.
    // Out-of-range numbers pass through, and isValid has to be asked about them.
    DownloadScheduleRecord record;
    record.days = hash.value(recordsKey("days")).toInt();
    record.fromTime = hash.value(recordsKey("fromTime")).toInt();
    record.toTime = hash.value(recordsKey("toTime")).toInt();
    return record;
}

QVariantHash toVariantHash(const DownloadsTagDetails& details)
{
    return {{recordsKey("defaultExtensions"), details.defaultExtensions},
            {recordsKey("defaultDownloadFolder"), details.defaultDownloadFolder}};
}

DownloadsTagDetails tagDetailsFromVariant(const QVariant& value)
{
    // A value that holds no map converts to an empty hash and so yields empty details.
    const QVariantHash hash = value.toHash();
    DownloadsTagDetails details;
    details.defaultExtensions = hash.value(recordsKey("defaultExtensions")).toStringList();
    details.defaultDownloadFolder = hash.value(recordsKey("defaultDownloadFolder")).toString();
    return details;
}

QVariant errorKindsToVariant(const QSet<DownloadErrorAllowedToAutoRetry>& kinds)
{
    // The list follows the set's iteration order, which QSet leaves unspecified, so equal sets may
    // give differently ordered lists.
    QVariantList list;
    for (const auto& kind : kinds)
        list.append(QVariantHash{{recordsKey("category"), kind.category}, {recordsKey("code"), kind.code}});
    return list;
}

QSet<DownloadErrorAllowedToAutoRetry> errorKindsFromVariant(const QVariant& value)
{
    QSet<DownloadErrorAllowedToAutoRetry> kinds;
    const QVariantList list = value.toList();
    for (const QVariant& v : list) {
        const QVariantHash hash = v.toHash();
        kinds.insert({hash.value(recordsKey("category")).toString(), hash.value(recordsKey("code")).toInt()});
    }
    return kinds;
}
