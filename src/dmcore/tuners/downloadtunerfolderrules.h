#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QSharedPointer>
#include <QString>

class AbstractDownloadPersistentInfoTuner;

// The rules the folder tuners share: which folder a tuner may still replace,
// how a suggestion is recorded, and when the user overrode one.
class DownloadTunerFolderRules
{
public:
    DownloadTunerFolderRules() = delete;

    static bool isFolderDestination(const AbstractDownloadPersistentInfo& info);
    // A folder destination without a folder yet.
    static bool hasEmptyFolder(const AbstractDownloadPersistentInfo& info);
    // A folder destination whose folder is empty or is still the tuner's own
    // suggestion, so that a repeated run may replace it.
    static bool mayReplaceFolder(const AbstractDownloadPersistentInfo& info,
                                 const QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                 const AbstractDownloadPersistentInfoTuner* tuner);
    // Sets the folder and records it as the tuner's suggestion (when there is
    // an accompanying info to record it in).
    static void suggestFolder(AbstractDownloadPersistentInfo& info,
                              const QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                              const AbstractDownloadPersistentInfoTuner* tuner, const QString& folder);
    // The user picked another folder than the one this tuner suggested.
    static bool userOverrodeSuggestion(const AbstractDownloadPersistentInfo& info,
                                       const QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                       const AbstractDownloadPersistentInfoTuner* tuner, quint64 infoFields);
};
