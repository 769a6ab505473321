#pragma once

#include "inet/qt/download/segments/independentsegmentsdownloader.h"

// A resource delivered as an ordered list of fragments, joined into one file
// and optionally remuxed at the end. The list comes as init data:
// "fragmentsSourceList" (source records' key/value forms) and "fragmentsMerge".
class FragmentsDownload : public IndependentSegmentsDownloader
{
    Q_OBJECT
public:
    static const QString ModuleUid;

    FragmentsDownload(qint64 id, QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                      QWeakPointer<QtFfmpegAvMerger> merger, QObject* parent = nullptr);
    ~FragmentsDownload() override;

    // False, keeping the earlier list, while running or for malformed data.
    bool setInitData(const QVariant& data) override;

protected:
    void adjustInfo(AbstractDownloadPersistentInfo& info) override;
};
