#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QVariant>
#include <QVariantHash>
#include <QVariantList>

// The key/value form of a download record (LxIpc, new-downloads requests,
// export) and of the nested forms the downloads table stores. Readers start
// from defaults and accept any map; writers always succeed.

QVariantHash toVariantHash(const AbstractDownloadPersistentInfo& info);
AbstractDownloadPersistentInfo persistentInfoFromVariantHash(const QVariantHash& hash);

QVariantHash toVariantHash(const AbstractDownloadFileInfo& file);
AbstractDownloadFileInfo fileInfoFromVariantHash(const QVariantHash& hash);

QVariantHash toVariantHash(const AbstractDownloadDescription& desc);
AbstractDownloadDescription descriptionFromVariantHash(const QVariantHash& hash);

QVariantHash toVariantHash(const AbstractFileDetails& details);
AbstractFileDetails fileDetailsFromVariantHash(const QVariantHash& hash);

// A file's and a description's form read one key at a time, for readers that walk a stored form
// without building its hashes: start from the empty form, then set each key in
// the stored order (a later key wins); unknown keys change nothing.
AbstractDownloadFileInfo fileInfoOfEmptyForm();
AbstractFileDetails fileDetailsOfEmptyForm();
void setFileInfoValue(AbstractDownloadFileInfo& file, QStringView key, const QVariant& value);
void setFileDetailsValue(AbstractFileDetails& details, QStringView key, const QVariant& value);
void setFileSectionValue(AbstractDownloadFileSection& section, QStringView key, const QVariant& value);
void setDescriptionValue(AbstractDownloadDescription& desc, QStringView key, const QVariant& value);

QList<QVariantHash> filesToVariantHashList(const QList<AbstractDownloadFileInfo>& files);
QList<AbstractDownloadFileInfo> filesFromVariantHashList(const QList<QVariantHash>& list);

QVariant mirrorsToVariant(const QList<AbstractDownloadMirrorInfo>& mirrors);
QList<AbstractDownloadMirrorInfo> mirrorsFromVariant(const QVariant& value);

QVariant subtitlesToVariant(const QList<AbstractDownloadSubtitleInfo>& subtitles);
QList<AbstractDownloadSubtitleInfo> subtitlesFromVariant(const QVariant& value);
