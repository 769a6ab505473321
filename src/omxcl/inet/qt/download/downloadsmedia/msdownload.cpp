/*
 * Parses one video page and offers its formats through a version selector, with previews and
 * subtitles collected beside it. startParse asks the resolver for cookies, onParserCookiesReady
 * passes them to the parser, and onMsParserFinished builds the selector and reports to the base
 * class through onParseFinished. Results come in a legacy and a format2 form, which meet in the
 * same selector type, preview list and subtitle records. abortParse can cut the chain at either
 * helper.
 */
#include "msdownload.h"

#include "app/qt/qtqobjectstracker.h"
#include "format2_tools.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/simplestcountercaller.h"
#include "msdownloadsmakers.h"
#include "msmediaresourceversions.h"
#include "msmediaresourceversions2.h"
#include "parser/abstractdownloadmoduleapphelper.h"
#include "parser/qtmsparsercookiesresolver.h"
#include "parser/qtmsvideoparser.h"
#include "qtapplogstream.h"

#include <QScopeGuard>

namespace {

AbstractError msDownloadError(int line)
{
    return AbstractError(4, "AbstractDownloadError", "msdownload," + std::to_string(line));
}

QUrl legacyUrl(const std::string& text)
{
    return QUrl(QString::fromStdString(text));
}

// The vtt file that is no playlist first; else any file that has an address.
const MsFormat2::SubtitlesFileInfo* chosenSubtitlesFile(const MsFormat2::SubtitlesInfo& track)
{
    // With an m3u8 vtt, an srt and a plain vtt, all with valid addresses, the third is chosen.
    // Without the plain vtt the second loop takes the first file, even though it is a playlist.
    for (const auto& file : track.files)
        if (file.ext == QLatin1String("vtt") && !MsFormat2::isM3u8NativeProtocol(file.protocol) && QUrl(file.url).isValid())
            return &file;
    for (const auto& file : track.files)
        if (QUrl(file.url).isValid())
            return &file;
    return nullptr;
}

} // namespace

MsDownload::MsDownload(qint64 id, const InitData& initData, QSharedPointer<AbstractNetworkAccessChief>,
                       QWeakPointer<QtMsJsEngineManager> jsEngineMgr,
                       QWeakPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                       const QWeakPointer<QtFfmpegAvMerger>& avMerger,
                       QSharedPointer<QtMsJsParserCachedResults> cachedResults,
                       QWeakPointer<AbstractNetworkCookiesProvider> cookiesProvider, QWeakPointer<QObject> app,
                       QObject* parent)
    : AbstractMediaDownload(id, initData.moduleUid, downloadsFactory, avMerger, parent)
    , m_initData(initData)
    , m_jsEngineMgr(std::move(jsEngineMgr))
    , m_downloadsFactory(std::move(downloadsFactory))
    , m_cachedResults(std::move(cachedResults))
    , m_cookiesProvider(std::move(cookiesProvider))
    , m_app(std::move(app))
{
    adjustInfo();
}

MsDownload::~MsDownload()
{
    // Stops the helpers while the members their signals would reach still exist.
    abortParse();
}

QSharedPointer<AbstractDownloadResourceVersionSelector> MsDownload::resourceVersionSelector()
{
    return m_versionSelector;
}

bool MsDownload::setupBySourceDownload(QSharedPointer<AbstractDownload> source)
{
    if (!source || source->info().moduleUid != QLatin1String("downloadsweb"))
        return false;
    // The changes are made on a copy and applied with one setInfo call, so no half-filled record
    // becomes visible.
    AbstractDownloadPersistentInfo record = info();
    setupGenericFieldsBySourceDownload(source->info(), record);
    AbstractMediaDownload::adjustInfo(record, m_initData.moduleUid);
    setInfo(record);
    return true;
}

CompareDownloadsResult MsDownload::compareDownloads(const AbstractDownloadPersistentInfo& other) const
{
    constexpr quint64 endless = AbstractDownloadPersistentInfo::FlagEndlessStream;
    // An endless stream is never matched, not even with a download of the same address.
    if (other.moduleUid != m_initData.moduleUid || (info().flags & endless) || (other.flags & endless))
        return CdrDifferent;
    if (m_initData.resourceIdOfUrl) {
        const QString id = m_initData.resourceIdOfUrl(info().source.url);
        // Once the own address yields an id, the ids alone decide: two different addresses that
        // both give "abc" are the same download, and an address without an id is a different one.
        // Only without an own id are the plain addresses compared.
        if (!id.isEmpty())
            return m_initData.resourceIdOfUrl(other.source.url) == id ? CdrSameByGuid2 : CdrDifferent;
    }
    return other.source.url == info().source.url ? CdrSameByGuid2 : CdrDifferent;
}

void MsDownload::logLine(const QString& text) const
{
    if (!(info().flags & AbstractDownloadPersistentInfo::FlagNoLogLines))
        OMX_LOG_DEFAULT << logHeader() << text;
}

void MsDownload::startParse()
{
    setRunning(Parsing);
    logLine(QStringLiteral("parsing page..."));

    auto* parser = makeMsVideoParser(m_jsEngineMgr, m_cachedResults);
    if (m_parser)
        m_parser->deleteLater();
    m_parser = parser;
    connect(parser, &QtMsAbstractParser::finished, this, &MsDownload::onMsParserFinished);

    const bool allowBrowserCookies = AbstractDownloadModuleAppHelper(m_app).pluginsAllowWbCookies();

    auto* resolver = trackQObject(new QtMsParserCookiesResolver(m_cookiesProvider, nullptr));
    // The earlier resolver is disconnected before the new one is stored, so its late answer cannot
    // arrive for this parse.
    releaseResolver();
    m_cookiesResolver = resolver;
    connect(resolver, &QtMsParserCookiesResolver::ready, this, &MsDownload::onParserCookiesReady);

    // Without the permission the resolver gets no cookies and its last argument is false, so the
    // stored cookies are withheld too.
    const QList<QNetworkCookie> cookies = allowBrowserCookies ? info().source.rarelySet->cookies : QList<QNetworkCookie>();
    // May answer within the call, and the parser after it: the whole parse can end here.
    resolver->resolve(info().source.url, cookies, allowBrowserCookies && cookies.isEmpty());
}

void MsDownload::releaseResolver()
{
    if (!m_cookiesResolver)
        return;
    m_cookiesResolver->disconnect(this);
    // Deferred, since onParserCookiesReady calls this from inside the resolver's own signal.
    m_cookiesResolver->deleteLater();
    m_cookiesResolver = nullptr;
}

void MsDownload::onParserCookiesReady(QUrl url, QList<QNetworkCookie> cookies)
{
    if (sender() != m_cookiesResolver)
        return;
    // Released before parse, which may finish the whole run within the call.
    releaseResolver();
    if (m_parser)
        m_parser->parse(url, cookies, info().webBrowser, info().rarelySet->userAgent, interactive());
}

void MsDownload::onMsParserFinished(AbstractError error, bool isParseError, QString errorReportData)
{
    if (!m_parser || sender() != m_parser)
        return;
    QtMsVideoParser* parser = m_parser;
    // Cleared before anything is reported, so that work set off by onParseFinished finds no active
    // parser; the local pointer and the guard below keep the results readable until this method
    // returns.
    m_parser = nullptr;
    parser->disconnect(this);
    const auto release = qScopeGuard([parser] { parser->deleteLater(); });

    logLine(QStringLiteral("parsed page"));
    m_parseResult = errorReportData;

    if (error.isError()) {
        // Only parse errors are logged and wrapped in this module's own error, which keeps the
        // description. Others pass on unchanged.
        if (isParseError) {
            logLine(QStringLiteral("parse error: ") + errorToText(error));
            error = AbstractError(4, "AbstractDownloadError", "msdownload,185", error.description);
        }
        onParseFinished(error, isParseError);
        return;
    }

    const QUrl pageUrl = info().source.url;
    QSharedPointer<MsMediaResourceVersionsSelector> selector;
    if (parser->isLegacyFormat()) {
        selector = makeTrackedQObject<MsMediaResourceVersions>(parser->videoInfo(), pageUrl, nullptr);
    } else {
        const auto factory = m_downloadsFactory.toStrongRef();
        // An expired factory counts as having neither module, so both permissions are false then.
        const bool allowHls = factory && factory->isModuleAvailable(QStringLiteral("downloadshlsstm"));
        const bool allowFragments = factory && factory->isModuleAvailable(QStringLiteral("downloadspieces"));
        selector = makeTrackedQObject<MsMediaResourceVersions2>(parser->parseResult().video, pageUrl, allowHls,
                                                                allowFragments, nullptr);
    }
    // Stored before onParseFinished is called, so whoever reacts to the end of the parse can
    // already get the selector.
    m_versionSelector = selector;
    if (selector->resourceVersions().isEmpty()) {
        onParseFinished(msDownloadError(219), false);
        return;
    }

    m_previews.clear();
    AbstractDownloadPersistentInfo& record = rwInfo();
    // Read before the old tracks are cleared, so that losing all subtitles is reported as a change
    // too.
    const bool hadSubtitles = !record.rarelySet->subtitles.isEmpty();
    record.rarelySet.edit().subtitles.clear();
    if (parser->isLegacyFormat()) {
        const MsParsedVideoInfo& video = parser->videoInfo();
        for (const auto& preview : video.previews.items) {
            const QUrl url = legacyUrl(preview.url);
            if (url.isValid() && preview.width > 0 && preview.height > 0)
                m_previews.append({url, QSize(preview.width, preview.height)});
        }
        for (const auto& subtitle : video.subtitles.items) {
            const QUrl url = legacyUrl(subtitle.url);
            if (!subtitle.languageCode.empty() && url.isValid())
                record.rarelySet.edit().subtitles.append({0, url, QString(), QString::fromStdString(subtitle.languageCode),
                                         QString::fromStdString(subtitle.languageName)});
        }
    } else {
        const MsFormat2::VideoInfo& video = parser->parseResult().video;
        m_previews = MsFormat2::previewsFromThumbnails(video.thumbnails);
        for (const auto& track : video.subtitles) {
            if (track.language.isEmpty())
                continue;
            // A track without a usable address is left out. The leading 1 marks an m3u8 playlist
            // and 0 another file; legacy tracks are stored with 0.
            if (const auto* file = chosenSubtitlesFile(track))
                record.rarelySet.edit().subtitles.append({MsFormat2::isM3u8NativeProtocol(file->protocol) ? 1 : 0, QUrl(file->url), file->ext,
                                         track.language, track.name});
        }
    }
    // Old and new tracks are not compared: this is false only if there were none before and there
    // are none now.
    const bool subtitlesChanged = hadSubtitles || !record.rarelySet->subtitles.isEmpty();

    onParseFinished(AbstractError(), false);
    if (!m_previews.isEmpty())
        emit previewsReady();
    if (subtitlesChanged)
        emit changed(false);
}

void MsDownload::abortParse()
{
    // The resolver goes first because its answer would start the parser.
    if (m_cookiesResolver) {
        m_cookiesResolver->cancel();
        releaseResolver();
    }
    if (m_parser) {
        QtMsVideoParser* parser = m_parser;
        m_parser = nullptr;
        // Cut off before abort, so an end reported from within it does not reach
        // onMsParserFinished.
        parser->disconnect(this);
        parser->abort();
        parser->deleteLater();
    }
}

void MsDownload::reportParseFailed(bool isParseError)
{
    // Parse errors and other failures have separate addresses, and an invalid one turns off the
    // report for its kind.
    const QUrl url = isParseError ? m_initData.parseErrorReportUrl : m_initData.failureReportUrl;
    if (!url.isValid())
        return;
    auto* caller = makeSimplestCounterCaller(m_downloadsFactory);
    caller->callAndDestroySelf(url);
}
