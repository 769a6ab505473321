#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadtuner.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QList>
#include <QObject>

// Stands in for the user-actions relay: records the reports of what the
// user changed on a download being created.
class RecordingUserActions : public QObject
{
    Q_OBJECT
public:
    struct SettingsReport
    {
        qlonglong id;
        AbstractDownloadPersistentInfo info;
        QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo;
        qulonglong fields;
        bool creatingDownload;
    };
    struct OptionsReport
    {
        qlonglong id;
        AbstractDownloadTuner::Options options;
        bool creatingDownload;

        QVariant value(AbstractDownloadOption::Option option) const;
    };

    QList<SettingsReport> settings;
    QList<OptionsReport> options;

public slots:
    void onUserChangedDownloadSettings(qlonglong id, AbstractDownloadPersistentInfo info,
                                       QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                       qulonglong infoFields, bool creatingDownload);
    void onUserChangedDownloadOptions(qlonglong id, AbstractDownloadTuner::Options options,
                                      QSharedPointer<CreatingDownloadAccompanyingInfo> accInfo,
                                      bool creatingDownload);
};
