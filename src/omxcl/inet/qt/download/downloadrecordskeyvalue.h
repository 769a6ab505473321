#pragma once

#include "inet/qt/download/abstractdownloadpreviewsinfo.h"
#include "inet/qt/download/downloaderrorallowedtoautoretry.h"
#include "inet/qt/download/downloadschedulerecord.h"
#include "inet/qt/download/downloadstagdetails.h"

#include <QSet>
#include <QVariant>
#include <QVariantHash>

// Key/value forms of the small per-download records that the engine's parts
// send. Every key is always written; readers accept any map.

// "smallPreviewId", "largePreviewId", "flags"; an absent id reads 0, as peers expect.
QVariantHash toVariantHash(const AbstractDownloadPreviewsInfo& info);
AbstractDownloadPreviewsInfo previewsInfoFromVariantHash(const QVariantHash& hash);

// "days", "fromTime", "toTime".
QVariantHash toVariantHash(const DownloadScheduleRecord& record);
DownloadScheduleRecord scheduleRecordFromVariantHash(const QVariantHash& hash);

// "defaultExtensions", "defaultDownloadFolder".
QVariantHash toVariantHash(const DownloadsTagDetails& details);
DownloadsTagDetails tagDetailsFromVariant(const QVariant& value);

// The error kinds automatic retries accept: a list of {"category", "code"};
// repeated elements read as one.
QVariant errorKindsToVariant(const QSet<DownloadErrorAllowedToAutoRetry>& kinds);
QSet<DownloadErrorAllowedToAutoRetry> errorKindsFromVariant(const QVariant& value);
