#pragma once

#include <QMetaType>

// Which stored preview images belong to a download.
struct AbstractDownloadPreviewsInfo
{
    enum Flag { FlagThumbnailToolMissing = 0x1 };

    qint64 smallPreviewId = -1;
    qint64 largePreviewId = -1; // may equal smallPreviewId
    int flags = 0;

    // The flags take no part: they only tell why no image was made.
    bool operator==(const AbstractDownloadPreviewsInfo& other) const
    {
        return smallPreviewId == other.smallPreviewId && largePreviewId == other.largePreviewId;
    }
};

Q_DECLARE_METATYPE(AbstractDownloadPreviewsInfo)
