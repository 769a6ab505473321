#pragma once

#include "app/qt/abstracterror.h"
#include "update/qt/datastreambyurlprovider.h"
#include "update/qt/providerwait.h"
#include "update/qt/toperationprogress.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>

class AbstractDownload;
class AbstractDownloadFactory;

// Fetches a URL into memory through a hidden web download and hands the
// bytes over as a stream. Lives in the factory's thread; provide() blocks
// the calling worker thread until the download ends or abort() is called.
class DownloadDataIstreamByUrlProvider : public QObject, public DataIstreamByUrlProvider, public OperationProgress
{
    Q_OBJECT
public:
    DownloadDataIstreamByUrlProvider(QSharedPointer<AbstractDownloadFactory> factory,
                                     std::function<QUrl()> urlFunction, QStringList originators,
                                     std::function<QByteArray()> postDataFunction);
    ~DownloadDataIstreamByUrlProvider() override;

    bool provide() override;
    OperationProgress* progress() override { return this; }
    std::string errorText() const override;
    std::istream* stream() override;
    bool setUrl(const std::string& url) override;
    std::string url() const override;

signals:
    void downloadFinished();
    void abortRequested();

public slots:
    void download();
    void onDownloadRunning(bool isRunning);
    // Any thread; applies to the provide() in progress, or to the next one
    // when it comes between two.
    bool abort() override;

private:
    Q_INVOKABLE void stopInOwnThread();
    void releaseDownload();
    void endWait();

    QSharedPointer<AbstractDownloadFactory> m_factory;
    AbstractDownload* m_download = nullptr;
    QUrl m_url;
    std::function<QUrl()> m_urlFunction;
    QStringList m_originators;
    QByteArray m_postData;
    std::function<QByteArray()> m_postDataFunction;
    std::unique_ptr<std::stringstream> m_data;
    mutable std::mutex m_errorMutex;
    AbstractError m_lastError;
    // Asked, in whichever thread: seen by a provide() that has not begun yet.
    std::atomic<bool> m_abortAsked{false};
    // In the own thread: the download of this provide() was stopped.
    std::atomic<bool> m_aborted{false};
    ProviderWait m_wait;
    ProviderWait m_released;
};
