#include "qt/db/downloads/abstractdownloadssqlrowreader.h"

#include "app/qt/abstracterrorkeyvalue.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "qt/db/downloads/abstractdownloadssqlcolumns.h"
#include "qt/db/downloads/sqlitestatementrows.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/downloads/sqlstreamrecordformsreader.h"
#include "qt/db/downloads/sqlvalueconversion.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

#include <QAnyStringView>
#include <QNetworkCookie>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace {

using Outcome = AbstractDownloadsSqlRowReader::Outcome;
using LoadedRow = AbstractDownloadsSqlRowReader::LoadedRow;
namespace C = DownloadsSqlColumns;

bool childrenFromText(const QString& text, QList<qint64>* ids)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& p : parts) {
        bool ok = false;
        const qint64 id = p.toLongLong(&ok, 10);
        if (!ok)
            return false;
        ids->append(id);
    }
    return true;
}

// Texts that many rows repeat (module uids, folders, user agents) are kept
// once and shared by every record that holds them; a bounded pool, so a table
// of distinct values costs no more than it did.
class SharedRowTexts
{
public:
    QString shared(const QString& text)
    {
        if (text.isEmpty())
            return QString();
        // Rows repeat a few values most of all: those are found without hashing.
        for (const QString& recent : m_recent) {
            if (recent.size() == text.size() && QStringView(recent) == QStringView(text))
                return recent;
        }
        const auto it = m_pool.constFind(text);
        const QString pooled = it != m_pool.cend() ? *it : text;
        if (it == m_pool.cend() && m_pool.size() < s_maxPooled)
            m_pool.insert(text);
        m_recent[m_nextRecent] = pooled;
        m_nextRecent = (m_nextRecent + 1) % s_recentCount;
        return pooled;
    }

    // A parsed URL's scheme and server name become the texts earlier URLs of
    // the same server hold; the URL stays equal to the one parsed.
    void shareUrlParts(QUrl& url)
    {
        const QString scheme = url.scheme();
        if (!scheme.isEmpty()) {
            const QString pooled = shared(scheme);
            if (pooled.constData() != scheme.constData())
                url.setScheme(pooled);
        }
        // Only a plain name is set back: any other form could be read anew
        // differently. It holds no '%', so the decoded form's pass that
        // escapes them is left out: the same name, set for less.
        const QString host = url.host();
        if (isPlainHostName(host)) {
            const QString pooled = shared(host);
            if (pooled.constData() != host.constData())
                url.setHost(pooled, QUrl::TolerantMode);
        }
    }

private:
    static bool isPlainHostName(const QString& host)
    {
        return !host.isEmpty() && std::all_of(host.cbegin(), host.cend(), [](QChar c) {
                   const char16_t u = c.unicode();
                   return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
               });
    }

    static constexpr qsizetype s_maxPooled = 4096;
    static constexpr int s_recentCount = 8;
    QSet<QString> m_pool;
    QString m_recent[s_recentCount];
    int m_nextRecent = 0;
};

// The rows' URLs. One of a server a recent row named is that row's URL with
// the rest of its text set: what follows "scheme://name/" is parsed alone,
// as the whole text's parse parses it, and the scheme and name parse no
// differently after the same text. The server's name is shared, not checked
// again.
class RowUrls
{
public:
    // An empty text gives a URL with no data of its own, not an empty parsed one.
    QUrl fromText(const QString& text, SharedRowTexts& texts);

private:
    // Where the '/' that ends "scheme://name" stands, for a lower-case
    // scheme and a plain name; -1 for any other text.
    static qsizetype plainServerEnd(QStringView text);

    struct Server
    {
        QString prefix; // "scheme://name"
        QUrl url;
    };
    static constexpr int s_serverCount = 8;
    Server m_servers[s_serverCount];
    int m_nextServer = 0;
};

qsizetype RowUrls::plainServerEnd(QStringView text)
{
    const auto isLower = [](char16_t c) { return c >= u'a' && c <= u'z'; };
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    if (text.isEmpty() || !isLower(text[0].unicode()))
        return -1;
    while (i < text.size()
           && (isLower(text[i].unicode()) || isDigit(text[i].unicode()) || text[i] == u'+' || text[i] == u'-'
               || text[i] == u'.'))
        ++i;
    if (!text.mid(i).startsWith(u"://"))
        return -1;
    const qsizetype name = i + 3;
    qsizetype j = name;
    while (j < text.size()
           && (isLower(text[j].unicode()) || isDigit(text[j].unicode()) || text[j] == u'-' || text[j] == u'.'))
        ++j;
    return j > name && j < text.size() && text[j] == u'/' ? j : -1;
}

QUrl RowUrls::fromText(const QString& text, SharedRowTexts& texts)
{
    if (text.isEmpty())
        return QUrl();
    const qsizetype end = plainServerEnd(text);
    const QStringView prefix = QStringView(text).left(end);
    for (const Server& server : m_servers) {
        if (end < 0 || server.prefix.size() != end || QStringView(server.prefix) != prefix)
            continue;
        // Split as the parse splits: the first '#', and the first '?' before it.
        const QStringView rest = QStringView(text).mid(end);
        const qsizetype hash = rest.indexOf(u'#');
        const qsizetype question = rest.left(hash < 0 ? rest.size() : hash).indexOf(u'?');
        const qsizetype pathEnd = question >= 0 ? question : hash >= 0 ? hash : rest.size();
        QUrl url = server.url;
        url.setPath(rest.left(pathEnd).toString(), QUrl::TolerantMode);
        // A null text leaves the part out, an empty one keeps it present.
        url.setQuery(question >= 0 ? rest.mid(question + 1, (hash >= 0 ? hash : rest.size()) - question - 1).toString()
                                   : QString(),
                     QUrl::TolerantMode);
        url.setFragment(hash >= 0 ? rest.mid(hash + 1).toString() : QString(), QUrl::TolerantMode);
        return url;
    }
    QUrl url(text, QUrl::TolerantMode);
    if (url.isValid()) {
        texts.shareUrlParts(url);
        if (end >= 0) {
            m_servers[m_nextServer] = {prefix.toString(), url};
            m_nextServer = (m_nextServer + 1) % s_serverCount;
        }
    }
    return url;
}

class DownloadRowDecoder
{
public:
    DownloadRowDecoder(const SqliteStatementRows& row, QSharedPointer<const PortablePathsMapper> mapper)
        : m_row(row), m_mapper(std::move(mapper))
    {
    }

    // The query's current row.
    LoadedRow read();

private:
    QString fromStoredPath(const QString& path) const { return m_mapper ? m_mapper->mapFromPortable(path) : path; }
    // The shared text of a column rows repeat; a stored path is mapped first.
    // A value stored as the row before stored it is not decoded again.
    QString sharedText(int column, bool storedPath = false);
    // Kept in UTC, shown in local time: a local time asks the C library for
    // the zone at every construction and comparison, which reads the zone
    // file each time, and one in a named zone costs an allocation.
    static QDateTime storedTime(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC); }

    struct LastText
    {
        QByteArray stored;
        QString shared;
    };

    const SqliteStatementRows& m_row;
    SharedRowTexts m_texts;
    RowUrls m_urls;
    LastText m_lastTexts[C::Count];
    QSharedPointer<const PortablePathsMapper> m_mapper;
};

QString DownloadRowDecoder::sharedText(int column, bool storedPath)
{
    QByteArrayView stored;
    LastText& last = m_lastTexts[column];
    const bool isText = m_row.utf8InPlace(column, &stored) && !stored.isEmpty();
    if (isText && !last.stored.isEmpty() && last.stored == stored)
        return last.shared;
    // Copied before the text is read: a text that is not valid UTF-8 is
    // converted in place, and the bytes above go with it.
    QByteArray storedCopy = isText ? stored.toByteArray() : QByteArray();
    const QString text = m_row.text(column);
    QString shared = m_texts.shared(storedPath ? fromStoredPath(text) : text);
    if (isText)
        last = {std::move(storedCopy), shared};
    return shared;
}

LoadedRow DownloadRowDecoder::read()
{
    qint64 id = 0;
    if (!m_row.checkedInt64(C::Id, &id)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: IdColumn error, skipping record";
        return {0, {}, Outcome::NoId, false};
    }
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    bool rewrite = false;

    const QString originators = m_row.text(C::OriginatorsNamesChain);
    if (!originators.isEmpty())
        info->originatorsNamesChain = originators.split(QLatin1Char('\n'));
    const QByteArray uuid = m_row.bytesInPlace(C::Uuid);
    if (uuid.isEmpty()) {
        info->uuid = QUuid::createUuid();
        rewrite = true;
    } else {
        info->uuid = QUuid::fromString(QLatin1String(uuid));
        if (info->uuid.isNull())
            info->uuid = QUuid::createUuid();
    }
    info->guid.type = m_row.int32(C::GuidType);
    if (!m_row.checkedInt32(C::GuidType2, &info->guid.guidType))
        info->guid.guidType = 1;
    info->guid.guid = m_row.text(C::Guid);
    info->moduleUid = sharedText(C::ModuleUid);
    info->createdBy = m_row.int32(C::CreatedBy);
    qint64 flags = 0;
    if (!m_row.checkedInt64(C::Flags, &flags) || flags == std::numeric_limits<qint64>::min()) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: damaged Flags value, setting to 0";
        flags = 0;
    }
    info->flags = quint64(flags);

    if (!m_row.checkedInt64(C::ParentDownloadId, &info->parentDownloadId)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ParentDownloadIdColumn error, skipping record";
        return {id, {}, Outcome::Unread, false};
    }
    if (!childrenFromText(m_row.text(C::ChildrenDownloadsIds), &info->childrenDownloadsIds)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlTable]: WARNING: ChildrenDownloadsIdsColumn error, skipping record";
        return {id, {}, Outcome::Unread, false};
    }

    const QByteArray desc = m_row.bytesInPlace(C::Desc);
    if (!desc.isEmpty() && !SqlStreamRecordFormsReader::readDescription(desc, &info->desc))
        info->desc = descriptionFromVariantHash(SqlStreamBlobValues::toHash(desc));
    AbstractDownloadSourceInfo& s = info->source;
    s.url = m_urls.fromText(m_row.text(C::Url), m_texts);
    s.referer = m_row.text(C::Referrer);
    const QByteArray cookies = m_row.bytesInPlace(C::Cookies);
    // Most rows have none, and parsing nothing still cost a list and a pass.
    if (!cookies.isEmpty())
        s.cookies = QNetworkCookie::parseCookies(cookies);
    s.postData = m_row.bytes(C::PostData);
    s.webPageUrl = m_urls.fromText(m_row.text(C::WebPageUrl), m_texts);
    s.customData = SqlStreamBlobValues::toHash(m_row.bytes(C::CustomData));
    s.flags = int(m_row.uint32(C::SourceFlags));
    info->destination.type = m_row.int32(C::DestinationType);
    info->destination.path = sharedText(C::DestinationPath, true);
    const QByteArray mirrors = m_row.bytesInPlace(C::Mirrors);
    if (!mirrors.isEmpty() && !SqlStreamRecordFormsReader::isEmptyList(mirrors))
        info->mirrors = mirrorsFromVariant(SqlStreamBlobValues::toVariant(mirrors));
    info->creationTime = storedTime(m_row.int64(C::CreationTime));
    const qint64 finished = m_row.int64(C::FinishedTime);
    if (finished != 0)
        info->finishedTime = storedTime(finished);
    info->resumeData = SqlStreamBlobValues::toHash(m_row.bytes(C::ResumeData));
    info->lastError = errorFromVariantHash(SqlStreamBlobValues::toHash(m_row.bytes(C::LastResult)));
    qint64 errorTime = 0;
    if (m_row.checkedInt64(C::LastResultTime, &errorTime) && errorTime != 0)
        info->lastErrorTime = storedTime(errorTime);
    info->resumeSupport = m_row.int32(C::ResumeSupport);
    const QByteArray files = m_row.bytesInPlace(C::Files);
    if (!files.isEmpty() && !SqlStreamRecordFormsReader::readFiles(files, &info->files))
        info->files = filesFromVariantHashList(SqlStreamBlobValues::toHashList(files));
    // A title that is its file's name shares the file's text; compared as
    // stored, it is not decoded first.
    const QString* path = info->files.size() == 1 ? &info->files.first().path : nullptr;
    QByteArrayView stored;
    const bool titleIsPath = path && m_row.utf8InPlace(C::Title, &stored) && !stored.isEmpty()
                             && QUtf8StringView(stored).isValidUtf8()
                             && QAnyStringView(QUtf8StringView(stored)) == QAnyStringView(*path);
    info->title = titleIsPath ? *path : m_row.text(C::Title);
    if (!titleIsPath && path && *path == info->title)
        info->title = *path;
    info->allFilesType = m_row.int32(C::AllFilesType);
    m_row.checkedInt32(C::Priority, &info->priority);
    info->tbu2c = m_row.int64(C::Tbu2c);
    qint64 optionBits = 0;
    info->supportedOptions = m_row.checkedInt64(C::SupportedOptions, &optionBits)
                                 ? quint64(optionBits)
                                 : m_row.value(C::SupportedOptions).toULongLong();
    info->userAgent = sharedText(C::UserAgent);
    m_row.checkedInt32(C::WebBrowser, &info->webBrowser);
    info->preferredFileTitle = m_row.text(C::PreferredFileTitle);
    info->preferredFileExt = sharedText(C::PreferredFileExt);
    const QByteArray subtitles = m_row.bytesInPlace(C::Subtitles);
    if (!subtitles.isEmpty() && !SqlStreamRecordFormsReader::isEmptyList(subtitles))
        info->subtitles = subtitlesFromVariant(SqlStreamBlobValues::toVariant(subtitles));
    if (!m_row.checkedInt32(C::LaunchableFileIndex, &info->launchableFileIndex))
        info->launchableFileIndex = -1;
    info->existingFileReaction = m_row.int32(C::ExistingFileReaction);
    if (!m_row.checkedInt64(C::DownloadOrder, &info->order))
        info->order = id;

    return {id, info, Outcome::Read, rewrite};
}

} // namespace

void AbstractDownloadsSqlRowReader::readEach(SqliteStatementRows& rows,
                                             const QSharedPointer<const PortablePathsMapper>& mapper,
                                             const std::function<void(LoadedRow&)>& take)
{
    DownloadRowDecoder decoder(rows, mapper);
    while (rows.next()) {
        LoadedRow loaded = decoder.read();
        take(loaded);
    }
}
