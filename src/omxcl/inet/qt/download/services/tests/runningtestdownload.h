#pragma once

#include "inet/qt/download/abstractdownloadspack.h"
#include "testdownload.h"

#include <QSharedPointer>
#include <QUrl>

// A live download of the test module, in the pack, that runs until it is stopped.
inline QSharedPointer<TestDownload> startRunningTestDownload(AbstractDownloadsPack* pack, qint64 id)
{
    auto d = QSharedPointer<TestDownload>::create(id);
    AbstractDownloadPersistentInfo info;
    info.source.url = QUrl("test://dsd/file.bin?size=100m&from=2m&to=1m&interval=100s");
    d->setInfo(info);
    pack->addDownload(d);
    d->doCommand(AdcQueryInfo);
    d->doCommand(AdcStart);
    return d;
}
