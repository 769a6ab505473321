#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "qt/db/downloads/pathbyurlhashsqltable.h"

#include <QSharedPointer>
#include <QStringList>
#include <QUrl>

class AbstractSqlDatabaseManager;
class PortablePathsMapper;
class QtAppAbstractSettingsManager;

// The folder rule by address: folders the user chose are remembered under
// keys of the download's host and directory. The table is read once; lookups
// use memory only.
class DownloadTunerBySourceUrl : public AbstractDownloadPersistentInfoTuner
{
public:
    // The mapper may be null.
    DownloadTunerBySourceUrl(QSharedPointer<AbstractSqlDatabaseManager> database,
                             QSharedPointer<QtAppAbstractSettingsManager> settings,
                             QSharedPointer<const PortablePathsMapper> mapper);

    bool tune(qint64 id, AbstractDownloadPersistentInfo& info,
              QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo) override;
    // Remembers the folder for the source address even while the rule is off,
    // so that it serves once the rule is switched on.
    void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                               QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                               quint64 infoFields) override;

    // No keys for an address without a host; else the key of the host (with
    // its port when the address names one), then that of host and directory.
    // Scheme, user info, query and fragment take no part.
    static QStringList urlKeys(const QUrl& url);

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    PathByUrlHashSqlTable m_table;
    PathByUrlHashSqlTable::Paths m_folders;
};
