/*
 * Lets several tuners set a download's folder without overwriting the user's choice. suggestFolder
 * stores the folder and its tuner in the accompanying info; mayReplaceFolder and
 * userOverrodeSuggestion compare the destination with that pair later. A suggestion therefore
 * belongs to the tuner that recorded it last. Without an accompanying info nothing is recorded,
 * and a folder once set counts as chosen.
 */
#include "tuners/downloadtunerfolderrules.h"

bool DownloadTunerFolderRules::isFolderDestination(const AbstractDownloadPersistentInfo& info)
{
    return info.destination.type == DdtFolder;
}

bool DownloadTunerFolderRules::hasEmptyFolder(const AbstractDownloadPersistentInfo& info)
{
    return isFolderDestination(info) && info.destination.path.isEmpty();
}

bool DownloadTunerFolderRules::mayReplaceFolder(const AbstractDownloadPersistentInfo& info,
                                                const QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                                const AbstractDownloadPersistentInfoTuner* tuner)
{
    if (!isFolderDestination(info))
        return false;
    if (info.destination.path.isEmpty())
        return true;
    // If this tuner suggested "/music" and the path is still "/music", it may set another. If the
    // path is now "/rock", or another tuner made the suggestion, it may not.
    return accInfo && accInfo->suggestingTuner == tuner && info.destination.path == accInfo->suggestedFolder;
}

void DownloadTunerFolderRules::suggestFolder(AbstractDownloadPersistentInfo& info,
                                             const QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                             const AbstractDownloadPersistentInfoTuner* tuner, const QString& folder)
{
    info.destination.path = folder;
    if (accInfo) {
        accInfo->suggestedFolder = folder;
        accInfo->suggestingTuner = tuner;
    }
}

bool DownloadTunerFolderRules::userOverrodeSuggestion(const AbstractDownloadPersistentInfo& info,
                                                      const QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                                      const AbstractDownloadPersistentInfoTuner* tuner,
                                                      quint64 infoFields)
{
    if (!(infoFields & AbstractDownloadPersistentInfo::Destination) || !accInfo)
        return false;
    const QString& folder = info.destination.path;
    // Confirming the suggested folder is no override, and neither is clearing it: after "/music"
    // was suggested, "/rock" counts, but "/music" and an empty path do not.
    return !folder.isEmpty() && !accInfo->suggestedFolder.isEmpty() && accInfo->suggestingTuner == tuner &&
           folder != accInfo->suggestedFolder;
}
