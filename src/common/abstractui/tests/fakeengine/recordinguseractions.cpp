#include "recordinguseractions.h"

QVariant RecordingUserActions::OptionsReport::value(AbstractDownloadOption::Option option) const
{
    for (const auto& [key, value] : options) {
        if (key == option)
            return value;
    }
    return {};
}

void RecordingUserActions::onUserChangedDownloadSettings(qlonglong id, AbstractDownloadPersistentInfo info,
                                                         QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                                         qulonglong infoFields, bool creatingDownload)
{
    settings.append({id, info, accInfo, infoFields, creatingDownload});
}

void RecordingUserActions::onUserChangedDownloadOptions(qlonglong id, AbstractDownloadTuner::Options options,
                                                        QSharedPointer<CreatingDownloadAccompanyingInfo>,
                                                        bool creatingDownload)
{
    this->options.append({id, options, creatingDownload});
}
