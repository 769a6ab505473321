#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "tuners/downloadfiletypedetector.h"

// Classifies the files that their module left unclassified, and the whole
// download by the type holding most of its bytes.
class DownloadTunerFilesTypes : public AbstractDownloadPersistentInfoTuner
{
public:
    explicit DownloadTunerFilesTypes(DownloadFileTypeDetector detector);

    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;

private:
    DownloadFileTypeDetector m_detector;
};
