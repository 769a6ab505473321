#pragma once

#include "app/qt/abstracterror.h"
#include "update/qt/datafilebyurlprovider.h"
#include "update/qt/providerwait.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <mutex>

class AbstractDownload;
class AbstractDownloadFactory;
class AbstractDownloadOperationProgress;

// Fetches a URL into a file of a folder through a hidden web download.
// Lives in the factory's thread; provide() blocks the calling worker thread.
// Without a complete download of its own, its file (a partial one, or the one
// given by setPresetPath) is removed when it ends; a complete one stays.
class DownloadDataFileByUrlProvider : public QObject, public DataFileByUrlProvider
{
    Q_OBJECT
public:
    DownloadDataFileByUrlProvider(QSharedPointer<AbstractDownloadFactory> factory, QUrl url,
                                  QStringList originators, QString folder, QString fileName,
                                  QObject* parent = nullptr);
    ~DownloadDataFileByUrlProvider() override;

    bool provide() override;
    // One object for the provider's whole life.
    OperationProgress* progress() override;
    std::string errorText() const override;
    std::string filePath() const override;
    bool setUrl(const std::string& url) override;
    std::string url() const override;
    bool setFileName(const std::string& name) override;
    bool setFolder(const std::string& folder) override;

    // A file downloaded in an earlier run.
    void setPresetPath(const QString& path);
    bool isComplete() const;

signals:
    void downloadFinished();

public slots:
    void download();
    void onDownloadRunning(bool isRunning);

private:
    void release();
    void endWait();

    QSharedPointer<AbstractDownloadFactory> m_factory;
    QSharedPointer<AbstractDownload> m_download;
    QUrl m_url;
    QStringList m_originators;
    QString m_folder;
    QString m_fileName;
    mutable std::mutex m_mutex;
    QString m_downloadedPath;
    QString m_presetPath;
    AbstractError m_lastError;
    bool m_complete = false;
    AbstractDownloadOperationProgress* m_progress;
    ProviderWait m_wait;
    ProviderWait m_released;
};
