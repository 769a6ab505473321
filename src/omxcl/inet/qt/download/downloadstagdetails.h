#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// What a tag brings to the downloads that carry it; empty means no details.
struct DownloadsTagDetails
{
    QStringList defaultExtensions;
    QString defaultDownloadFolder;

    bool operator==(const DownloadsTagDetails&) const = default;
    bool isEmpty() const { return defaultExtensions.isEmpty() && defaultDownloadFolder.isEmpty(); }
};

using DownloadTagDetails = DownloadsTagDetails;

Q_DECLARE_METATYPE(DownloadsTagDetails)
