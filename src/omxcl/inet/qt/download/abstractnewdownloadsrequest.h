#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QBitArray>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>

// A request to create downloads: one record per download and which of them
// are selected.
struct AbstractNewDownloadsRequest
{
    enum Flag {
        Silent = 0x1,   // create without asking
        AlwaysAsk = 0x2, // show the request even while silent mode is on
    };

    QList<QSharedPointer<AbstractDownloadPersistentInfo>> downloads;
    QBitArray selectedDownloads;
    int flags = 0;
    int source = 0; // 1: from a web browser
    int sourceWebBrowser = -1;
    int preferredDownloadType = 0;

    bool isSilent() const { return flags & Silent; }
};

Q_DECLARE_METATYPE(AbstractNewDownloadsRequest)
