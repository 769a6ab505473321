/*
 * Takes a list page through cookie lookup and a parser and turns the outcome into records placed
 * in the shared source. startParseMsPage sets up both helpers, onParserCookiesReady feeds the
 * cookies to the parser, and onMsParserFinished stores the batch and the next address. The
 * "nextVideosUrl" key in the resume data is the paging state: absent means no page was read yet,
 * empty text means the list has ended, other text is the next page's address. m_running spans one
 * page, and both ways in, start and onNeedMoreDownloads, check it so that parses do not overlap.
 */
#include "msbatchdownload.h"

#include "app/qt/qtqobjectstracker.h"
#include "format2_tools.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/media/abstractmediadownload.h"
#include "inet/qt/download/qtconnectionsmap.h"
#include "inet/qt/download/simplestcountercaller.h"
#include "msbatchdownloadssource.h"
#include "msdownloadsmakers.h"
#include "parser/abstractdownloadmoduleapphelper.h"
#include "parser/qtmsbatchvideoparser.h"
#include "parser/qtmsparsercookiesresolver.h"
#include "qt/misc/sanitizefilename.h"
#include "qtapplogstream.h"

#include <QJsonDocument>
#include <QMap>
#include <QScopeGuard>
#include <QTime>

namespace {

const QString s_nextVideosUrl = QStringLiteral("nextVideosUrl");
const QString s_options = QStringLiteral("options");

constexpr quint64 s_batchFlags = AbstractDownloadPersistentInfo::FlagPerFileCompletion
                               | AbstractDownloadPersistentInfo::FlagOwnsFolder
                               | AbstractDownloadPersistentInfo::FlagHasPlannedChildren;
// Every option but the preferred title.
constexpr quint64 s_batchOptions = 0xbf;

// A stored value that is not text counts as empty.
QString nextVideosUrlOf(const QVariantHash& resumeData)
{
    // A missing key gives the same empty text as a finished list, so callers that must tell the
    // two apart check contains() first.
    const QVariant value = resumeData.value(s_nextVideosUrl);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString listTitle(const QString& text)
{
    return sanitizeFileName(text, true, QString());
}

// "HH:mm:ss"; a day or more does not fit a time of day.
QString durationText(int seconds)
{
    // Negative values and 86400 or more give an empty text instead of a wrong time.
    if (seconds < 0 || seconds >= 24 * 3600)
        return {};
    // For 3725 seconds: 3725 / 3600 is 1, 3725 % 3600 is 125 and 125 / 60 is 2, 3725 % 60 is 5,
    // hence "01:02:05".
    return QTime(seconds / 3600, seconds % 3600 / 60, seconds % 60).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

MsBatchDownload::MsBatchDownload(const InitData& initData, qint64 id, QSharedPointer<AbstractNetworkAccessChief>,
                                 QWeakPointer<QtMsJsEngineManager> jsEngineMgr,
                                 QWeakPointer<AbstractDownloadsSimpleFactory> downloadsFactory,
                                 QSharedPointer<QtMsJsParserCachedResults> cachedResults,
                                 QWeakPointer<AbstractNetworkCookiesProvider> cookiesProvider,
                                 QWeakPointer<QObject> app, QObject* parent)
    : AbstractDownload(id, parent)
    , m_initData(initData)
    , m_jsEngineMgr(std::move(jsEngineMgr))
    , m_downloadsFactory(std::move(downloadsFactory))
    , m_cachedResults(std::move(cachedResults))
    , m_cookiesProvider(std::move(cookiesProvider))
    , m_app(std::move(app))
{
    // The source has no parent because the shared pointer owns it and others may hold it longer
    // than this download. deleteLater lets the last reference go even from within one of the
    // source's own signals.
    m_source = QSharedPointer<MsBatchDownloadsSource>(trackQObject(new MsBatchDownloadsSource(nullptr)),
                                                      &QObject::deleteLater);
    connect(m_source.data(), &MsBatchDownloadsSource::needMoreDownloads, this, &MsBatchDownload::onNeedMoreDownloads);
    adjustInfo();
}

MsBatchDownload::~MsBatchDownload()
{
    // Both steps cut the incoming signals while the members still exist; the source may live on
    // with another holder and must not call into a half-destroyed object.
    abortParse();
    m_source->disconnect(this);
}

// Has to run again whenever m_info is replaced or updated, since a record from outside may lack
// the module, flags and options set here. File types are filled in only when there are none, so an
// existing choice stays.
void MsBatchDownload::adjustInfo()
{
    m_info.moduleUid = m_initData.moduleUid;
    m_info.flags |= s_batchFlags;
    m_info.supportedOptions |= s_batchOptions;
    if (m_info.desc->filesTypes.isEmpty())
        m_info.desc.edit().filesTypes = {VideoFile, AudioFile};
}

const QtConnectionsMap& MsBatchDownload::connectionsMap() const
{
    static const QtConnectionsMap empty;
    return empty;
}

bool MsBatchDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    m_info = info;
    adjustInfo();
    // Restores the source's paging state from the record: no key allows the first page, a stored
    // address allows the next one, and a stored empty text means that nothing is left to fetch.
    m_source->setCanRetrieveMoreDownloads(!m_info.resumeData.contains(s_nextVideosUrl)
                                          || !nextVideosUrlOf(m_info.resumeData).isEmpty());
    emit changed(false);
    return true;
}

bool MsBatchDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                       BitFlagsUpdateMode mode)
{
    // The signal is sent only if a field really changed, while the result is true in either case.
    if (m_info.updateFields(info, fields, mode)) {
        adjustInfo();
        emit changed(false);
    }
    return true;
}

QSet<AbstractDownloadDestinationType> MsBatchDownload::supportedDestinations()
{
    return {};
}

bool MsBatchDownload::setupBySourceDownload(QSharedPointer<AbstractDownload> source)
{
    // Only a download of the plain web module can be converted into a list download; a null source
    // is refused as well.
    if (!source || source->info().moduleUid != QLatin1String("downloadsweb"))
        return false;
    setupGenericFieldsBySourceDownload(source->info(), m_info);
    adjustInfo();
    return true;
}

QSharedPointer<AbstractNewDownloadsSource> MsBatchDownload::newDownloadsSource() const
{
    return m_source;
}

// Options are kept in the resume data as a list of {"o": key, "v": value} pairs. The list is read
// into a map, the one key is set and the whole list is written back, so a key occurs once. With 8
// and 2 stored, setting 4 gives the order 2, 4, 8.
void MsBatchDownload::setOption(quint64 key, const QVariant& value)
{
    // Ordered, so that the stored list does not change with the hash seed.
    QMap<quint64, QVariant> options;
    for (const QVariant& entry : m_info.resumeData.value(s_options).toList()) {
        const QVariantHash pair = entry.toHash();
        bool isNumber = false;
        const quint64 option = pair.value(QStringLiteral("o")).toULongLong(&isNumber);
        // A pair whose key is no number is dropped here and so disappears from the stored list
        // with the next write.
        if (isNumber)
            options.insert(option, pair.value(QStringLiteral("v")));
    }
    options.insert(key, value);
    QList<QVariant> list;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        list.append(QVariantHash{{QStringLiteral("o"), it.key()}, {QStringLiteral("v"), it.value()}});
    m_info.resumeData.insert(s_options, list);
}

AbstractDownloadErrorReportData MsBatchDownload::errorReportData() const
{
    AbstractDownloadErrorReportData data;
    // Without report text the data stays at its default; text that is not valid JSON gives a null
    // document.
    if (!m_errorReportData.isEmpty())
        data.data = QJsonDocument::fromJson(m_errorReportData.toUtf8());
    return data;
}

void MsBatchDownload::clearLastError()
{
    // Code 0 stands for no error, so clearing twice does not send a second changed signal.
    if (m_info.lastError->code == 0)
        return;
    m_info.setLastError(AbstractError());
    emit changed(false);
}

void MsBatchDownload::doCommand(AbstractDownloadCommand cmd)
{
    if (cmd == AdcQueryInfo || cmd == AdcQueryInfo2 || cmd == AdcStart)
        start(cmd);
    else if (cmd == AdcStop)
        stop(AbstractError(4, "GenericError", "msbatchdownload,180"));
}

// Starts the first page only. The source must allow it too, and a new source does not until
// setInfo has set its paging state, so setInfo has to come before the first start.
void MsBatchDownload::start(AbstractDownloadCommand cmd)
{
    // The comparison relies on the order of the command values: a command ranked after
    // AdcQueryInfo2 starts nothing.
    if (m_running || cmd > AdcQueryInfo2)
        return;
    // Later pages come only through the source.
    if (!m_info.resumeData.contains(s_nextVideosUrl) && m_source->hasMoreDownloads())
        startParseMsPage();
}

void MsBatchDownload::onNeedMoreDownloads()
{
    // The running parse's end answers this request too.
    if (m_running)
        return;
    // A request at the end of the list is answered at once, so that whoever asked is not left
    // waiting for a parse that will not come.
    if (!m_source->hasMoreDownloads()) {
        emit m_source->finishedRetrievingMoreDownloads();
        return;
    }
    startParseMsPage();
}

void MsBatchDownload::setRunning(bool running)
{
    if (m_running == running)
        return;
    // The flag changes before the signal goes out, so a handler that asks isRunning gets the new
    // state.
    m_running = running;
    emit this->running(running);
}

void MsBatchDownload::logLine(const QString& text) const
{
    if (!(m_info.flags & AbstractDownloadPersistentInfo::FlagNoLogLines))
        OMX_LOG_DEFAULT << logHeader() << text;
}

void MsBatchDownload::startParseMsPage()
{
    // Set before the helpers are started, because the resolver may answer within its call; a
    // request arriving meanwhile then finds the download busy.
    setRunning(true);
    logLine(QStringLiteral("parsing page..."));

    auto* parser = makeMsBatchVideoParser(m_jsEngineMgr, m_cachedResults);
    // A leftover parser is replaced, and onMsParserFinished ignores its late result because the
    // sender no longer matches m_parser.
    if (m_parser)
        m_parser->deleteLater();
    m_parser = parser;
    connect(parser, &QtMsAbstractParser::finished, this, &MsBatchDownload::onMsParserFinished);

    QUrl url = m_info.source.url;
    QList<QNetworkCookie> cookies = m_info.source.rarelySet->cookies;
    // Once a first page was read, the stored address replaces the list's own. A next page on the
    // same host keeps the cookies; one on another host starts with none.
    if (m_info.resumeData.contains(s_nextVideosUrl)) {
        url = QUrl(nextVideosUrlOf(m_info.resumeData));
        // The list's cookies go only to the list's own host.
        if (url.host(QUrl::FullyDecoded) != m_info.source.url.host(QUrl::FullyDecoded))
            cookies.clear();
    }
    const bool allowBrowserCookies = AbstractDownloadModuleAppHelper(m_app).pluginsAllowWbCookies();
    // Without the permission, the cookies stored with the record are withheld too, not just those
    // of the browser.
    if (!allowBrowserCookies)
        cookies.clear();

    auto* resolver = trackQObject(new QtMsParserCookiesResolver(m_cookiesProvider, nullptr));
    if (m_cookiesResolver) {
        m_cookiesResolver->disconnect(this);
        m_cookiesResolver->deleteLater();
    }
    // Member and connection must be in place before resolve, since the answer may come inside that
    // call and the slot compares its sender with the member.
    m_cookiesResolver = resolver;
    connect(resolver, &QtMsParserCookiesResolver::ready, this, &MsBatchDownload::onParserCookiesReady);
    // The last argument is true only when browser cookies are allowed and none are left here,
    // which includes the case of cookies dropped for a foreign host.
    resolver->resolve(url, cookies, allowBrowserCookies && cookies.isEmpty());
}

void MsBatchDownload::onParserCookiesReady(QUrl url, QList<QNetworkCookie> cookies)
{
    // An answer from a resolver that has been replaced or released is ignored.
    if (sender() != m_cookiesResolver)
        return;
    m_cookiesResolver->disconnect(this);
    // deleteLater is needed because this slot runs inside the resolver's own signal.
    m_cookiesResolver->deleteLater();
    m_cookiesResolver = nullptr;
    if (m_parser)
        m_parser->parse(url, cookies, m_info.webBrowser, m_info.rarelySet->userAgent, interactive());
}

void MsBatchDownload::onMsParserFinished(AbstractError error, bool isParseError, QString errorReportData)
{
    if (!m_parser || sender() != m_parser)
        return;
    QtMsBatchVideoParser* parser = m_parser;
    // The member is cleared first, so that a handler of the signals below cannot abort the parser
    // whose results are still being read; the local pointer keeps access to it.
    m_parser = nullptr;
    parser->disconnect(this);
    // Covers every way out. Deletion is deferred because this runs inside the parser's signal and
    // the page data below are references into the parser.
    const auto release = qScopeGuard([parser] { parser->deleteLater(); });

    logLine(QStringLiteral("parsed page"));
    m_errorReportData = errorReportData;

    // A failure leaves the paging key and the source as they are, so the next request reads the
    // same page again.
    if (error.isError()) {
        logLine(QStringLiteral("parse error: ") + errorToText(error));
        reportParseFailed(isParseError);
        // A parse error gets this module's own code and keeps the description; other errors are
        // stored unchanged.
        m_info.setLastError(isParseError
                                ? AbstractError(4, "AbstractDownloadError", "msbatchdownload,576", error.description)
                                : error);
    } else {
        // Must be read before the branches below insert the key, or the title and previews of the
        // list would not be set.
        const bool firstPage = !m_info.resumeData.contains(s_nextVideosUrl);
        AbstractNewDownloadsSource::Downloads batch;
        // Builds what both result forms share: address, title, media module settings, the options
        // set on the list and its creator. The branches add the details that their form provides.
        const auto newRecord = [this](const QUrl& url, const QString& title) {
            AbstractDownloadPersistentInfo record;
            record.source.url = url;
            record.desc.edit().title = title;
            AbstractMediaDownload::adjustInfo(record, m_initData.itemsModuleUid);
            if (m_info.resumeData.contains(s_options))
                setAllOptions(record, m_info.resumeData.value(s_options).toList());
            record.createdBy = m_info.createdBy;
            return record;
        };
        if (parser->isLegacyFormat()) {
            const MsBatchVideoInfo& page = parser->batchVideoInfo();
            if (firstPage) {
                m_info.title = listTitle(QString::fromStdString(page.channel_info.name));
                const QUrl icon(QString::fromStdString(page.channel_info.icon_url));
                if (!page.channel_info.icon_url.empty()) {
                    m_info.desc.edit().previewImageUrl = icon;
                    m_previews.resize(1);
                    m_previews.first().url = icon;
                    emit previewsReady();
                }
            }
            // A page without videos ends the list even if it names a further address, so paging
            // cannot go on through empty pages.
            if (page.videos.items.empty()) {
                m_info.resumeData.insert(s_nextVideosUrl, QString());
            } else {
                m_info.resumeData.insert(s_nextVideosUrl, QString::fromStdString(page.url_more));
                for (const MsVideoInfo& video : page.videos.items) {
                    auto record = newRecord(QUrl(QString::fromStdString(video.video_url)),
                                            QString::fromStdString(video.title));
                    record.desc.edit().previewImageUrl = QUrl(QString::fromStdString(video.img_url));
                    record.desc.edit().mediaDurationHr = QString::fromStdString(video.duration);
                    record.desc.edit().ageHr = QString::fromStdString(video.upload_time);
                    batch.downloads.append(record);
                }
            }
        } else {
            const MsFormat2::PlaylistInfo& playlist = parser->parseResult().playlist;
            if (firstPage) {
                m_info.title = playlist.title.isEmpty() ? tr("Untitled") : listTitle(playlist.title);
                if (!playlist.thumbnails.isEmpty()) {
                    m_previews = MsFormat2::previewsFromThumbnails(playlist.thumbnails);
                    if (!m_previews.isEmpty())
                        m_info.desc.edit().previewImageUrl = m_previews.first().url;
                    emit previewsReady();
                }
            }
            // Format2 has no paging.
            m_info.resumeData.insert(s_nextVideosUrl, QString());
            for (const MsFormat2::PlaylistEntry& entry : playlist.entries) {
                // An entry is either a link or a full video, and address, title and duration are
                // read from the part that its type selects.
                const bool link = entry.type == MsFormat2::PlaylistEntry::Url;
                auto record = link ? newRecord(QUrl(entry.url.url), entry.url.title)
                                   : newRecord(QUrl(entry.video.webpage_url), entry.video.title);
                const int duration = link ? entry.url.duration : entry.video.duration;
                // A duration of 0 leaves the text unset.
                if (duration != 0)
                    record.desc.edit().mediaDurationHr = durationText(duration);
                batch.downloads.append(record);
            }
        }
        // More pages are possible only after a page that gave records and named a next address: 30
        // records with an address allow one, 30 records with an empty text do not. Source and
        // batch are set before the signal below, whose handlers may read them.
        m_source->setCanRetrieveMoreDownloads(!batch.downloads.isEmpty()
                                              && !nextVideosUrlOf(m_info.resumeData).isEmpty());
        m_source->setDownloads(std::move(batch));
        // Each page that was read marks the list as finished, not just the last one.
        m_info.setFinished(true, true);
    }

    emit changed(false);
    // Answered while still running: a handler's request for the next page starts
    // nothing here, so pages come one request at a time.
    emit m_source->finishedRetrievingMoreDownloads();
    setRunning(false);
}

void MsBatchDownload::stop(const AbstractError& error)
{
    if (!m_running || m_stopping)
        return;
    // Stays true through the abort and the changed signal, so a stop requested from there returns
    // at once and isStopping answers true.
    m_stopping = true;
    abortParse();
    m_info.setLastError(error);
    emit changed(false);
    m_stopping = false;
    // A retrieval that was waiting for this parse ends without result.
    emit m_source->finishedRetrievingMoreDownloads();
    setRunning(false);
}

// Ends whichever stage is active without reporting a result; m_running is left to the caller. The
// resolver goes first because its answer would start the parser.
void MsBatchDownload::abortParse()
{
    if (m_cookiesResolver) {
        // Disconnected before cancel, so that a signal sent while cancelling cannot reach this
        // object.
        m_cookiesResolver->disconnect(this);
        m_cookiesResolver->cancel();
        m_cookiesResolver->deleteLater();
        m_cookiesResolver = nullptr;
    }
    if (m_parser) {
        QtMsBatchVideoParser* parser = m_parser;
        // Cleared and disconnected before abort, so an end reported from within it is not taken
        // for a result.
        m_parser = nullptr;
        parser->disconnect(this);
        parser->abort();
        parser->deleteLater();
    }
}

void MsBatchDownload::reportParseFailed(bool isParseError)
{
    // An empty function or an invalid address means that no failure is reported.
    if (!m_initData.parseFailedReportUrl)
        return;
    const QUrl url = m_initData.parseFailedReportUrl(m_info.source.url, isParseError);
    if (!url.isValid())
        return;
    auto* caller = makeSimplestCounterCaller(m_downloadsFactory);
    caller->callAndDestroySelf(url);
}
