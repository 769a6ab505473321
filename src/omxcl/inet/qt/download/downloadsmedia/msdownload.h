/*
 * Declares a media download whose choice of versions comes from parsing a web page. It overrides
 * the start, abort and failure report of the parse, and has slots for the cookies a page needs and
 * for the parser's outcome. The engine manager, factory, cookies provider and app object are held
 * weakly, so code using them must take a strong reference and handle null. The cached parser
 * results and the version selector are held strongly.
 */
#pragma once

#include "inet/qt/download/media/abstractmediadownload.h"
#include "qt/preview/abstractitempreviewsource.h"

#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QSharedPointer>
#include <QUrl>
#include <QWeakPointer>
#include <functional>

class AbstractNetworkAccessChief;
class AbstractNetworkCookiesProvider;
class MsMediaResourceVersionsSelector;
class QtMsJsEngineManager;
class QtMsJsParserCachedResults;
class QtMsParserCookiesResolver;
class QtMsVideoParser;

// The download of one media page: a plug-in's site parser finds the page's
// formats, the media base downloads the chosen version.
class MsDownload : public AbstractMediaDownload
{
    Q_OBJECT
public:
    struct InitData
    {
        QString moduleUid;
        // The identity of the resource behind a page address; may be empty.
        std::function<QString(const QUrl&)> resourceIdOfUrl;
        QUrl failureReportUrl;
        QUrl parseErrorReportUrl;
    };

    // nac and avMerger are kept in no field of this class, unlike the other services.
    MsDownload(qint64 id, const InitData& initData, QSharedPointer<AbstractNetworkAccessChief> nac,
               QWeakPointer<QtMsJsEngineManager> jsEngineMgr, QWeakPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
               const QWeakPointer<QtFfmpegAvMerger>& avMerger, QSharedPointer<QtMsJsParserCachedResults> cachedResults,
               QWeakPointer<AbstractNetworkCookiesProvider> cookiesProvider, QWeakPointer<QObject> app,
               QObject* parent = nullptr);
    ~MsDownload() override;

    QSharedPointer<AbstractDownloadResourceVersionSelector> resourceVersionSelector() override;
    bool setupBySourceDownload(QSharedPointer<AbstractDownload> source) override;
    CompareDownloadsResult compareDownloads(const AbstractDownloadPersistentInfo& other) const override;
    // The reference is to the member itself, so it follows later changes and ends with this
    // download; copy the list to keep a snapshot.
    const QList<AbstractItemPreviewSource>& previews() const override { return m_previews; }

protected:
    void startParse() override;
    void abortParse() override;
    void reportParseFailed(bool isParseError) override;

private slots:
    void onParserCookiesReady(QUrl url, QList<QNetworkCookie> cookies);
    void onMsParserFinished(AbstractError error, bool isParseError, QString errorReportData);

private:
    void releaseResolver();
    void logLine(const QString& text) const;

    InitData m_initData;
    QWeakPointer<QtMsJsEngineManager> m_jsEngineMgr;
    QWeakPointer<AbstractDownloadsSimpleFactory> m_downloadsFactory;
    QSharedPointer<QtMsJsParserCachedResults> m_cachedResults;
    QWeakPointer<AbstractNetworkCookiesProvider> m_cookiesProvider;
    QWeakPointer<QObject> m_app;
    // QPointer does not own the parser and turns null by itself when the parser is deleted, so
    // test it before each use.
    QPointer<QtMsVideoParser> m_parser;
    QPointer<QtMsParserCookiesResolver> m_cookiesResolver;
    QSharedPointer<MsMediaResourceVersionsSelector> m_versionSelector;
    QList<AbstractItemPreviewSource> m_previews;
};
