#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSharedPointer>

#include "authcredentialsprovider.h"
#include "batchdownloadsprovider.h"
#include "downloadinfo.h"
#include "downloadsscheduleprovider.h"
#include "sectionsprovider.h"
#include "streamformatinfo.h"
#include "tagsprovider.h"
#include "torrentrecord.h"
#include "vlt5batchchild.h"

class AppPartialDownloadFileNameModifier;
class SettingsMgr;
class SingleThreadedDBProvider;

// The previous version's data, read whole into memory by the constructor:
// its database (only the settings in settings-only mode) and the folders of
// its previews and updates. Changes nothing but the schema its readers
// complete.
class Vlt5Data : public QObject
{
    Q_OBJECT
public:
    explicit Vlt5Data(bool settingsOnly = false, QObject* parent = nullptr);
    ~Vlt5Data() override;

    bool isValid() const { return !databaseMissing && !databaseInvalid && !databaseTooOld; }
    // GenericDataLocation + "Veltrane".
    static QString dataFolder();
    // The one version this reads.
    static constexpr uint SupportedVersion = 14;

    bool databaseMissing = false;
    bool databaseInvalid = false;
    bool databaseTooOld = false;
    QSharedPointer<SettingsMgr> settingsMgr;
    QSharedPointer<AppPartialDownloadFileNameModifier> partialFileNameModifiers;
    QHash<qint64, DownloadInfo> downloadInfos;
    QHash<qint64, DownloadInfo> infoRequests;
    QHash<QString, TorrentRecord> torrents;
    QByteArray torrentsSessionState;
    QMap<qint64, VideoInfoRequest> videoInfoRequests;
    QHash<qint64, QList<HttpSection>> downloadsSections;
    QHash<qint32, BatchDownloadInfo> batchDownloadInfos;
    QSharedPointer<QHash<QString, StreamFormatInfo>> streamFormatInfos;
    // Downloads first, then information requests, each with its table.
    QHash<qint32, QList<Vlt5BatchChild>> batchChildren;
    QHash<qint64, DownloadScheduleInfo> downloadsSchedules;
    QHash<qint32, TagInfo> tagInfos;
    QStringList folderHistory;
    QList<QPair<QString, QString>> urlFolderPairs;
    QMap<qint32, QByteArray> contentTypeFolders;
    QList<AuthCredential> authCredentials;
    QDir previewsDir;
    QDir updatesDir;
    QSharedPointer<SingleThreadedDBProvider> dbProvider;

private:
    void readAll();
};
