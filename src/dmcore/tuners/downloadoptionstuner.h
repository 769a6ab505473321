#pragma once

#include "inet/qt/download/abstractdownloadtuner.h"

#include <QSharedPointer>

class DefaultDownloadOptionsManager;

// New downloads start with the default options; the options the user picks
// while creating a download become the defaults of the next ones.
class DownloadOptionsTuner : public AbstractDownloadTuner
{
public:
    explicit DownloadOptionsTuner(QSharedPointer<DefaultDownloadOptionsManager> defaults);

    // Nothing for a download that went through its final build.
    bool tune(AbstractDownload* download, QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;
    void onUserChangedOptions(qint64 id, const Options& options,
                              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                              bool creatingDownload) override;

private:
    QSharedPointer<DefaultDownloadOptionsManager> m_defaults;
};
