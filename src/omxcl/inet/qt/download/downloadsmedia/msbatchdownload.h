/*
 * Declares a download that has no transfer of its own, so the transfer side of the base class gets
 * fixed answers such as speed 0 and no tasks, and one flag tells whether a page is being read.
 * Work enters through doCommand or a request of the source, passes through m_cookiesResolver and
 * m_parser, and ends in m_info and m_source. The two helpers serve a single page and are replaced
 * for the next, while record, source and previews stay with the object from page to page.
 */
#pragma once

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/networkusagesettings.h"
#include "qt/preview/abstractitempreviewsource.h"

#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>
#include <QWeakPointer>
#include <functional>

class AbstractDownloadsSimpleFactory;
class AbstractNetworkAccessChief;
class AbstractNetworkCookiesProvider;
class MsBatchDownloadsSource;
class QtMsBatchVideoParser;
class QtMsJsEngineManager;
class QtMsJsParserCachedResults;
class QtMsParserCookiesResolver;

// The download of a playlist or channel page: it fetches no file, it turns
// the page's entries into records of media downloads and hands them to the
// engine through its source, one page per request.
class MsBatchDownload : public AbstractDownload
{
    Q_OBJECT
public:
    // Copied at construction, so the values stay fixed for the life of the download. They let one
    // class serve different modules: the first id goes into this download's record, the second
    // into the records it creates.
    struct InitData
    {
        QString moduleUid;
        // The module of the media downloads found on the page.
        QString itemsModuleUid;
        // (page address, isParseError) to the address to call once; may be empty.
        std::function<QUrl(const QUrl&, bool)> parseFailedReportUrl;
    };

    MsBatchDownload(const InitData& initData, qint64 id, QSharedPointer<AbstractNetworkAccessChief> nac,
                    QWeakPointer<QtMsJsEngineManager> jsEngineMgr,
                    QWeakPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                    QSharedPointer<QtMsJsParserCachedResults> cachedResults,
                    QWeakPointer<AbstractNetworkCookiesProvider> cookiesProvider, QWeakPointer<QObject> app,
                    QObject* parent = nullptr);
    ~MsBatchDownload() override;

    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_networkUsageSettings; }
    const QtConnectionsMap& connectionsMap() const override;
    qint64 speed(NetworkTrafficDirection, bool) const override { return 0; }
    AbstractError lastError() const override { return m_info.lastError; }
    QList<QSslError> lastSslErrors() const override { return {}; }
    QtSslHost lastUnknownSslHost() const override { return {}; }
    QDateTime lastErrorTime() const override { return m_info.lastErrorTime; }
    bool isRunning() const override { return m_running; }
    const AbstractDownloadPersistentInfo& info() const override { return m_info; }
    bool setInfo(const AbstractDownloadPersistentInfo& info) override;
    bool updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields, BitFlagsUpdateMode mode) override;
    QSet<AbstractDownloadDestinationType> supportedDestinations() override;
    // Nothing is written here, so accepting the thread takes no work.
    bool setWritersThread(QThread*) override { return true; }
    void setSettings(const AbstractDownloadSettings& settings) override { m_settings = settings; }
    const AbstractDownloadSettings& settings() const override { return m_settings; }
    bool setupBySourceDownload(QSharedPointer<AbstractDownload> source) override;
    quint64 currentTasks() const override { return 0; }
    TasksProgress tasksProgress() override { return {}; }
    const QList<AbstractItemPreviewSource>& previews() const override { return m_previews; }
    QSharedPointer<AbstractNewDownloadsSource> newDownloadsSource() const override;
    void setOption(quint64 key, const QVariant& value) override;
    // Reading the page is the only activity, so querying and running are the same state.
    bool isQueryingInfo() const override { return m_running; }
    bool isStopping() const override { return m_stopping; }
    AbstractDownloadErrorReportData errorReportData() const override;

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override { m_networkSettings = settings; }
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override { m_networkUsageSettings = settings; }
    void clearLastError() override;
    void doCommand(AbstractDownloadCommand cmd) override;

private slots:
    void onParserCookiesReady(QUrl url, QList<QNetworkCookie> cookies);
    void onMsParserFinished(AbstractError error, bool isParseError, QString errorReportData);
    void onNeedMoreDownloads();

private:
    void adjustInfo();
    void start(AbstractDownloadCommand cmd);
    void stop(const AbstractError& error);
    void startParseMsPage();
    void abortParse();
    void reportParseFailed(bool isParseError);
    void setRunning(bool running);
    void logLine(const QString& text) const;

    InitData m_initData;
    // The weak pointers do not keep the application's services alive, and each may have expired by
    // the time it is used. The cached results are held by a shared pointer and stay available.
    QWeakPointer<QtMsJsEngineManager> m_jsEngineMgr;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QSharedPointer<QtMsJsParserCachedResults> m_cachedResults;
    QWeakPointer<AbstractNetworkCookiesProvider> m_cookiesProvider;
    QWeakPointer<QObject> m_app;
    // Its resume data carry the paging state and the options, so a download given this record
    // through setInfo goes on where the earlier one stood.
    AbstractDownloadPersistentInfo m_info;
    AbstractDownloadSettings m_settings;
    AbstractNetworkConsumerSettings m_networkSettings;
    NetworkUsageSettings m_networkUsageSettings;
    // Changed only through setRunning, which keeps the flag and the running signal in step.
    bool m_running = false;
    bool m_stopping = false;
    // Both helpers turn null by themselves when destroyed elsewhere. The slots compare sender()
    // with them, so a helper that is no longer stored here cannot deliver a result.
    QPointer<QtMsBatchVideoParser> m_parser;
    QPointer<QtMsParserCookiesResolver> m_cookiesResolver;
    // Filled from the first page only; later pages leave it alone.
    QList<AbstractItemPreviewSource> m_previews;
    // Set in the constructor and used without a null check. It is shared with callers of
    // newDownloadsSource and may outlive this object.
    QSharedPointer<MsBatchDownloadsSource> m_source;
    // Text from the latest finished parse, replaced after a success as well, and turned into JSON
    // only when asked for.
    QString m_errorReportData;
};
