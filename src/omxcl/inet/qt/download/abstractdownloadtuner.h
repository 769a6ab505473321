#pragma once

#include "inet/qt/download/abstractdownloadoption.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QList>
#include <QVariant>
#include <utility>

class AbstractDownload;

// Adjusts a live download just after it was built (its options, say).
class AbstractDownloadTuner
{
public:
    using Options = QList<std::pair<AbstractDownloadOption::Option, QVariant>>;

    virtual ~AbstractDownloadTuner() = default;
    // True when the download was changed; the builder does not ask.
    virtual bool tune(AbstractDownload* download, QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) = 0;
    // The user picked these options while creating the download.
    virtual void onUserChangedOptions(qint64 id, const Options& options,
                                      QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo, bool creatingDownload)
    {
        Q_UNUSED(id);
        Q_UNUSED(options);
        Q_UNUSED(accInfo);
        Q_UNUSED(creatingDownload);
    }
};
