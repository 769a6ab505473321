#pragma once

#include <QString>
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

// Records whose version shows in three places: title, file size and file path.
// A row is whole when the three agree.
namespace VersionedRecords {

inline AbstractDownloadPersistentInfo make(qint64 id, int version)
{
    AbstractDownloadPersistentInfo info;
    info.uuid = QUuid::createUuidV5(QUuid(), QString::number(id));
    info.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + id);
    info.title = QStringLiteral("v%1-%2").arg(version).arg(id);
    info.source.url = QUrl(QStringLiteral("https://example.invalid/f%1.bin").arg(id));
    info.destination = {DdtFolder, QStringLiteral("/tmp/vlt-savers"), QByteArray()};
    AbstractDownloadFileInfo file;
    file.path = QStringLiteral("v%1/f%2.bin").arg(version).arg(id);
    file.size = qint64(version) * 1000000 + id;
    AbstractDownloadFileSection section;
    section.size = file.size;
    file.sections = {section};
    info.files = {file};
    return info;
}

// The version the record carries, or -1 when its parts disagree.
inline int versionOf(qint64 id, const AbstractDownloadPersistentInfo& info)
{
    if (info.files.size() != 1)
        return -1;
    const int version = int(info.files.first().size / 1000000);
    const auto expected = make(id, version);
    const bool whole = expected.title == info.title && expected.files.first().path == info.files.first().path
                       && expected.files.first().size == info.files.first().size;
    return whole ? version : -1;
}

} // namespace VersionedRecords
