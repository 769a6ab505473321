#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

// Completes the record of a download being created; the engine chains several.
class AbstractDownloadPersistentInfoTuner
{
public:
    virtual ~AbstractDownloadPersistentInfoTuner() = default;
    // accInfo may be null. True when the record changed.
    virtual bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
                      QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) = 0;
    // The user changed the fields of the mask while creating the download.
    virtual void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                                       QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo, quint64 infoFields)
    {
        Q_UNUSED(id);
        Q_UNUSED(info);
        Q_UNUSED(accInfo);
        Q_UNUSED(infoFields);
    }
};
