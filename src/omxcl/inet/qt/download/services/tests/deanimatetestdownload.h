#pragma once

#include "inet/qt/download/abstractdownloadspack.h"

#include <QObject>

// What the downloads manager's deanimateDownload does, for tests without a
// manager: a stopped live download leaves the pack at once (true); a running
// one is told to stop and leaves once it has reported that (false).
inline bool deanimateTestDownload(AbstractDownloadsPack* pack, qint64 id)
{
    const auto d = pack->download(id);
    if (!d)
        return true;
    if (!d->isRunning()) {
        pack->removeDownload(id);
        return true;
    }
    QObject::connect(
        d.data(), &AbstractNetworkConsumerWithExtraTasks::running, pack,
        [pack, id](bool running) {
            if (!running)
                pack->removeDownload(id);
        },
        Qt::QueuedConnection);
    d->doCommand(AdcStop);
    return false;
}
