/*
 * Forces the destination type to DdtFolder and reports a change only when it was something else
 * before.
 */
#include "tuners/downloadpostbuildinittuner.h"

bool DownloadPostBuildInitTuner::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                      QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(id);
    Q_UNUSED(accInfo);
    if (info.destination.type == DdtFolder)
        return false;
    info.destination.type = DdtFolder;
    return true;
}
