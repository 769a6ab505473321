#include "inet/qt/download/downloadrecordskeyvalue.h"

#include <QVariantList>

namespace {

QString k(const char* key) { return QString::fromLatin1(key); }

} // namespace

QVariantHash toVariantHash(const AbstractDownloadPreviewsInfo& info)
{
    return {{k("smallPreviewId"), info.smallPreviewId},
            {k("largePreviewId"), info.largePreviewId},
            {k("flags"), info.flags}};
}

AbstractDownloadPreviewsInfo previewsInfoFromVariantHash(const QVariantHash& hash)
{
    AbstractDownloadPreviewsInfo info;
    info.smallPreviewId = hash.value(k("smallPreviewId")).toLongLong();
    info.largePreviewId = hash.value(k("largePreviewId")).toLongLong();
    info.flags = hash.value(k("flags")).toInt();
    return info;
}

QVariantHash toVariantHash(const DownloadScheduleRecord& record)
{
    return {{k("days"), record.days}, {k("fromTime"), record.fromTime}, {k("toTime"), record.toTime}};
}

DownloadScheduleRecord scheduleRecordFromVariantHash(const QVariantHash& hash)
{
    DownloadScheduleRecord record;
    record.days = hash.value(k("days")).toInt();
    record.fromTime = hash.value(k("fromTime")).toInt();
    record.toTime = hash.value(k("toTime")).toInt();
    return record;
}

QVariantHash toVariantHash(const DownloadsTagDetails& details)
{
    return {{k("defaultExtensions"), details.defaultExtensions},
            {k("defaultDownloadFolder"), details.defaultDownloadFolder}};
}

DownloadsTagDetails tagDetailsFromVariant(const QVariant& value)
{
    const QVariantHash hash = value.toHash();
    DownloadsTagDetails details;
    details.defaultExtensions = hash.value(k("defaultExtensions")).toStringList();
    details.defaultDownloadFolder = hash.value(k("defaultDownloadFolder")).toString();
    return details;
}

QVariant errorKindsToVariant(const QSet<DownloadErrorAllowedToAutoRetry>& kinds)
{
    QVariantList list;
    for (const auto& kind : kinds)
        list.append(QVariantHash{{k("category"), kind.category}, {k("code"), kind.code}});
    return list;
}

QSet<DownloadErrorAllowedToAutoRetry> errorKindsFromVariant(const QVariant& value)
{
    QSet<DownloadErrorAllowedToAutoRetry> kinds;
    const QVariantList list = value.toList();
    for (const QVariant& v : list) {
        const QVariantHash hash = v.toHash();
        kinds.insert({hash.value(k("category")).toString(), hash.value(k("code")).toInt()});
    }
    return kinds;
}
