/*
 * Fills in missing file types, then sets the type of the whole download. The files come first,
 * because the dominant type is weighed over them.
 */
#include "tuners/downloadtunerfilestypes.h"

DownloadTunerFilesTypes::DownloadTunerFilesTypes(DownloadFileTypeDetector detector) : m_detector(detector) {}

bool DownloadTunerFilesTypes::tune(qint64 id, AbstractDownloadPersistentInfo& info,
                                   QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(id);
    Q_UNUSED(accInfo);
    // Kept for the early returns below: a change to the files alone must still be reported to the
    // caller.
    const bool filesChanged = m_detector.assignFileTypes(info);
    // A type the module or an earlier run decided stays.
    if (info.allFilesType != UnknownFile)
        return filesChanged;
    const int dominant = m_detector.dominantFileType(info);
    if (dominant == UnknownFile)
        return filesChanged;
    info.allFilesType = dominant;
    return true;
}
