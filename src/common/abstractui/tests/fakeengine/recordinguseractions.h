#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadtuner.h"
#include "inet/qt/download/creatingdownloadaccompanyinginfo.h"

#include <QList>
#include <QSharedPointer>

class DmAppUserActionsManager;

// The user-actions relay over tuners that record what it hands them: the
// reports of what the user changed on a download being created.
class RecordingUserActions
{
public:
    struct SettingsReport
    {
        qint64 id;
        AbstractDownloadPersistentInfo info;
        quint64 fields;
    };
    struct OptionsReport
    {
        qint64 id;
        AbstractDownloadTuner::Options options;
        bool creatingDownload;

        QVariant value(AbstractDownloadOption::Option option) const;
    };

    RecordingUserActions();
    ~RecordingUserActions();

    QSharedPointer<DmAppUserActionsManager> relay;
    QList<SettingsReport> settings;
    QList<OptionsReport> options;
};
