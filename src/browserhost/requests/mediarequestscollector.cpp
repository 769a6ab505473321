/*
 * Picks the media out of the collected network requests and tells which media a tab has fetched.
 * An event brings a request id to onNetworkRequest, which classifies the record by its response
 * head, or by its URL when there is none, and then stores it under its category and tab URL or
 * marks older entries stale. findMediaRequests reads that store and prefers playlists to media
 * files, and those to Flash. Both sides share the lock around m_store.
 */
#include "mediarequestscollector.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "http/leadingint.h"
#include "http/omxhttprequestparser.h"
#include "http/omxhttpresponseparser.h"
#include "inet/qt/download/abstractdownloadfileinfo.h"
#include "inet/qt/download/services/downloadfiletypes.h"
#include "networkrequestscollector.h"
#include "networkrequestscollectorevent.h"

namespace {

// Two hours, measured against the time of the request being stored and not against the clock.
constexpr double mediaMaxAgeSeconds = 7200;

// Lower-case names without parameters, because the lookups compare exactly.
struct MediaContentTypes
{
    std::unordered_set<std::string> mediaFile{
        "video/x-flv", "video/mp4",  "video/x-m4v", "video/3gpp",      "video/quicktime", "video/mpeg",
        "flv-application/octet-stream", "video/webm", "video/mp2t", "audio/mp4a-latm", "audio/mp4", "audio/mpeg"};
    std::unordered_set<std::string> playlist{"application/mpegurl",          "application/x-mpegurl",
                                             "audio/mpegurl",                "audio/x-mpegurl",
                                             "application/vnd.apple.mpegurl", "application/vnd.apple.mpegurl.audio"};
    std::string flash = "application/x-shockwave-flash";
};

const MediaContentTypes& mediaContentTypes()
{
    // Built once, on the first call, even when several threads arrive together.
    static const MediaContentTypes types;
    return types;
}

} // namespace

MediaRequestsCollector::MediaRequestsCollector(std::shared_ptr<NetworkRequestsCollector> networkRequests)
    : m_networkRequests(std::move(networkRequests))
{
    // The network collector is given a plain pointer to this object, which is why the destructor
    // has to withdraw it.
    if (m_networkRequests)
        m_networkRequests->addListener(this);
}

MediaRequestsCollector::~MediaRequestsCollector()
{
    if (m_networkRequests)
        m_networkRequests->removeListener(this);
}

void MediaRequestsCollector::onEvent(omxRaisesVaEvents*, const omxVaEvent* event)
{
    // Other kinds of event, and a null one, fail the cast and are ignored.
    if (const auto* collected = dynamic_cast<const NetworkRequestsCollectorEvent*>(event))
        onNetworkRequest(collected->requestId);
}

MediaCategory MediaRequestsCollector::mediaCategoryOfContentType(const std::string& contentType)
{
    std::string lower = contentType;
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which it does not accept.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const MediaContentTypes& types = mediaContentTypes();
    if (types.mediaFile.count(lower))
        return MediaFile;
    if (types.playlist.count(lower))
        return Playlist;
    if (lower == types.flash)
        return Flash;
    return NotMedia;
}

MediaCategory MediaRequestsCollector::categoryOfResponse(const NetworkRequestRecord& record, bool& classified)
{
    // Tells a full answer of a non-media type, which makes entries stale, from an answer that says
    // nothing about the resource, such as a 404 or a later part.
    classified = false;
    omxHttpResponseParser response;
    response.parse(record.responseHeaders);
    if (response.statusCode == 206) {
        // Only the whole resource: a part from elsewhere is not the media.
        omxHttpRequestParser request;
        request.parse(record.requestHeaders);
        const std::string* range = request.findHeader("Range");
        // 6 is the length of "bytes=", so for "bytes=500-" the number is taken from "500-" and the
        // part is refused; a range has to start at 0.
        if (!range || !omxHttpParser::startsWithIgnoringCase(*range, "bytes=")
            || leadingInt(std::string_view(*range).substr(6)) != 0)
            return NotMedia;
    } else if (response.statusCode != 200) {
        return NotMedia;
    }
    classified = true;
    const std::string* contentType = response.findHeader("Content-Type");
    if (!contentType)
        return NotMedia;
    // Parameters are cut off, so "video/mp4;codecs=x" becomes "video/mp4". Without a semicolon
    // find gives npos and the whole text is kept.
    return mediaCategoryOfContentType(contentType->substr(0, contentType->find(';')));
}

MediaCategory MediaRequestsCollector::categoryOfUrl(const std::string& url)
{
    // The path excludes query and fragment: "/v/a.mp4?x=1" leaves "/v/a.mp4".
    const QString path = QUrl(QString::fromStdString(url), QUrl::TolerantMode).path(QUrl::FullyDecoded);
    // Without a slash both searches give -1, and mid(0) then keeps the whole path.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = path.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    // Tested ahead of the file-type table, so these names count as playlists whatever the table
    // says.
    if (extension.compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String("m3u8"), Qt::CaseInsensitive) == 0)
        return Playlist;
    // A name without a dot has no extension, though it may read like one.
    const int type = extension.isEmpty() ? int(UnknownFile) : fileTypeByExtension(extension);
    return type == VideoFile || type == AudioFile ? MediaFile : NotMedia;
}

void MediaRequestsCollector::onNetworkRequest(int requestId)
{
    // A copy, so the steps below do not go back to the network collector.
    const NetworkRequestRecord record = m_networkRequests ? m_networkRequests->request(requestId) : NetworkRequestRecord();
    if (record.url.empty() || record.tabUrl.empty())
        return;
    // Without a response head the URL's extension is the only hint, and this path marks nothing
    // stale.
    if (record.responseHeaders.empty()) {
        const MediaCategory category = categoryOfUrl(record.url);
        if (category != NotMedia)
            store(category, record);
        return;
    }
    bool classified = false;
    // A full answer that is not media suggests that the URL was loaded as a page, so media stored
    // for a tab with that URL belongs to an earlier load.
    const MediaCategory category = categoryOfResponse(record, classified);
    if (category != NotMedia)
        store(category, record);
    else if (classified)
        markStale(record.url);
}

void MediaRequestsCollector::store(MediaCategory category, const NetworkRequestRecord& record)
{
    auto guard = lock();
    auto& byTab = m_store[category];
    // Only entries of the same category and tab URL are checked for age here.
    auto [it, end] = byTab.equal_range(record.tabUrl);
    while (it != end) {
        // An entry from second 1000 goes when a request from second 8200 is stored, but stays for
        // one from 8199. The loop goes on from the iterator that erase returns, since the old one
        // is no longer valid.
        if (difftime(record.time, it->second.time) >= mediaMaxAgeSeconds)
            it = byTab.erase(it);
        else
            ++it;
    }
    byTab.emplace(record.tabUrl,
                  MediaRequest{record.url, record.requestHeaders, record.responseHeaders, record.tabUrl, record.time, false});
}

void MediaRequestsCollector::markStale(const std::string& url)
{
    auto guard = lock();
    // The URL is looked up among the tab URLs, not the media URLs, and in each category.
    for (auto& [category, byTab] : m_store) {
        auto [it, end] = byTab.equal_range(url);
        for (; it != end; ++it)
            it->second.stale = true;
    }
}

// Takes no lock itself, so the caller must hold it. The result holds copies, which stay usable
// after the lock is released.
std::vector<MediaRequest> MediaRequestsCollector::candidates(MediaCategory category, const std::string& tabUrl)
{
    std::vector<MediaRequest> fresh;
    std::vector<MediaRequest> stale;
    const auto byTab = m_store.find(category);
    if (byTab == m_store.end())
        return fresh;
    auto [it, end] = byTab->second.equal_range(tabUrl);
    for (; it != end; ++it)
        (it->second.stale ? stale : fresh).push_back(it->second);
    // Stale media is only a fallback: one fresh and two stale entries give just the fresh one.
    return fresh.empty() ? stale : fresh;
}

std::vector<MediaRequest> MediaRequestsCollector::findMediaRequests(const std::string& tabUrl)
{
    // Held across the lookups of all categories, so the answer reflects one state of the store.
    auto guard = lock();
    std::vector<MediaRequest> playlists = candidates(Playlist, tabUrl);
    if (!playlists.empty()) {
        // Of several playlists only the earliest is returned, so one from second 10 wins over one
        // from second 12; with equal times the first found wins.
        const auto earliest = std::min_element(playlists.begin(), playlists.end(),
                                               [](const MediaRequest& a, const MediaRequest& b) { return a.time < b.time; });
        return {*earliest};
    }
    // The first category with a hit ends the search, so Flash is returned only when the tab has
    // neither a playlist nor a media file.
    for (MediaCategory category : {MediaFile, Flash}) {
        std::vector<MediaRequest> found = candidates(category, tabUrl);
        if (!found.empty())
            return found;
    }
    return {};
}
