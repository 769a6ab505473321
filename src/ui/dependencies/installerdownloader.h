#pragma once

#include "app/qt/abstracterror.h"

#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QUrl>

class AbstractDownload;
class AbstractDownloadFactory;
class QTimer;

// Downloads one file through the engine's web downloads into a folder; the
// second address is tried only when the first failed before any data came.
// Only https addresses are fetched. Lives in the factory's thread.
class InstallerDownloader : public QObject
{
    Q_OBJECT
public:
    InstallerDownloader(QUrl firstUrl, QUrl secondUrl, QSharedPointer<AbstractDownloadFactory> downloadFactory,
                        QString folder, QObject* parent = nullptr);
    ~InstallerDownloader() override;

    // Of the last finished download; safe from any thread.
    QString filePath() const;
    AbstractError error() const;

signals:
    void running(bool isRunning);
    void progress(qint64 current, qint64 total);

public slots:
    void download();
    void abort();

private slots:
    void onDownloadRunning(bool isRunning);
    void onDownloadChanged();
    void autoUpdateProgress();

private:
    void startDownload(const QUrl& url);
    void finish(const AbstractError& error, const QString& path);

    QUrl m_firstUrl;
    QUrl m_secondUrl;
    QUrl m_currentUrl;
    QSharedPointer<AbstractDownloadFactory> m_downloadFactory;
    QString m_folder;
    bool m_running = false;
    QSharedPointer<AbstractDownload> m_download;
    QTimer* m_progressTimer;
    mutable QMutex m_mutex;
    AbstractError m_error;
    QString m_filePath;
};
