/*
 * Writes a text log for one run of each registered download: its address, the headers of one
 * connection, and the body or error at the end. The download's signals drive it, and the slots
 * find their record in m_logs through sender(). A writer is created when the run starts and
 * collects sections, but its file is opened only when the run stops; then the record is dropped.
 * Header lines pass through headerForLog first, which strips credentials and queries.
 */
#include "abstractdownloadsnetworkrequestslogger.h"

#include "app/qt/abstracterror.h"
#include "app/qt/qtqobjectstracker.h"
#include "data/qt/filedataasyncwriter.h"
#include "inet/qt/download/abstractdownload.h"
#include "qt/misc/sanitizefilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QUrl>

namespace {

// Deleter of the shared writer pointer: the writer may live in another thread, so its own event
// loop has to delete it.
void deleteWriterLater(FileDataAsyncWriter* writer)
{
    if (writer)
        writer->deleteLater();
}

// Lower case, because headerForLog lowers the header name before comparing.
const char* const s_hiddenHeaders[] = {"cookie", "set-cookie", "authorization", "proxy-authorization"};

} // namespace

// canonicalFilePath gives an empty string for a folder that does not exist; the logger then
// deletes nothing and opens no file.
AbstractDownloadsNetworkRequestsLogger::AbstractDownloadsNetworkRequestsLogger(const QString& logsFolder,
                                                                               bool removeExistingLogs,
                                                                               QThread* writerThread, QObject* parent)
    : QObject(parent)
    , m_logsFolder(QFileInfo(logsFolder).canonicalFilePath())
    , m_writerThread(writerThread)
{
    // Stops at one character, so that the root folder "/" is not cut to an empty path.
    while (m_logsFolder.size() > 1 && m_logsFolder.endsWith(QLatin1Char('/')))
        m_logsFolder.chop(1);
    if (removeExistingLogs)
        removeExistingLogFiles();
}

AbstractDownloadsNetworkRequestsLogger::~AbstractDownloadsNetworkRequestsLogger() = default;

QString AbstractDownloadsNetworkRequestsLogger::urlForLog(const QUrl& url)
{
    return QString::fromLatin1(url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::FullyEncoded));
}

// Drops the query from a request line: "GET /a?x=1 HTTP/1.1" becomes "GET /a HTTP/1.1". Other
// lines, such as the status line "HTTP/1.1 200 OK", come back unchanged.
QString AbstractDownloadsNetworkRequestsLogger::requestLineForLog(const QString& line)
{
    // "GET /path?query HTTP/1.1": the target goes like any other URL.
    const QStringList words = line.split(QLatin1Char(' '));
    if (words.size() != 3 || !words.at(2).startsWith(QLatin1String("HTTP/")))
        return line;
    QString target = words.at(1);
    const qsizetype query = target.indexOf(QLatin1Char('?'));
    if (query >= 0)
        target.truncate(query);
    // An absolute target, as sent to a proxy, can also hold user information, which urlForLog
    // removes.
    if (target.contains(QLatin1String("://")))
        target = urlForLog(QUrl(target));
    return words.at(0) + QLatin1Char(' ') + target + QLatin1Char(' ') + words.at(2);
}

QString AbstractDownloadsNetworkRequestsLogger::headerForLog(const QString& line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon <= 0 || line.left(colon).contains(QLatin1Char(' ')))
        return requestLineForLog(line);
    const QString name = line.left(colon).trimmed().toLower();
    for (const char* hidden : s_hiddenHeaders) {
        if (name == QLatin1String(hidden))
            return line.left(colon + 1) + QStringLiteral(" <hidden>");
    }
    // These headers carry addresses: "Location: /a?x=1" is logged as "Location: /a".
    if (name == QLatin1String("location") || name == QLatin1String("referer")
        || name == QLatin1String("content-location"))
        return line.left(colon + 1) + QLatin1Char(' ') + urlForLog(QUrl(line.mid(colon + 1).trimmed()));
    return line;
}

void AbstractDownloadsNetworkRequestsLogger::registerDownload(const AbstractDownload* download)
{
    // A running download is refused because its writer is created on the running signal, which has
    // already passed.
    if (!download || m_logs.contains(download) || download->isRunning())
        return;
    DownloadLog log;
    log.registrationTime = QDateTime::currentDateTime();
    m_logs.insert(download, log);
    connect(download, &QObject::destroyed, this, &AbstractDownloadsNetworkRequestsLogger::onDownloadDestroyed);
    connect(download, &AbstractDownload::running, this, &AbstractDownloadsNetworkRequestsLogger::onDownloadRunning);
    connect(download, &AbstractDownload::sendingRequestHeaders, this,
            &AbstractDownloadsNetworkRequestsLogger::onDownloadSendingRequestHeaders);
    connect(download, &AbstractDownload::gotResponseHeaders, this,
            &AbstractDownloadsNetworkRequestsLogger::onDownloadGotResponseHeaders);
}

bool AbstractDownloadsNetworkRequestsLogger::removeExistingLogFiles()
{
    if (m_logsFolder.isEmpty())
        return true;
    QDir folder(m_logsFolder);
    bool ok = true;
    // The pattern has to fit the names built in makeSureLogFileOpened.
    const auto names = folder.entryList({QStringLiteral("R_*.log")}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    // The removal stands before "&& ok", so one failure does not keep the remaining files from
    // being tried.
    for (const QString& name : names)
        ok = folder.remove(name) && ok;
    return ok;
}

// Works only inside a slot called by a signal. The check against m_logs keeps the slots' m_logs[d]
// from creating a record for an unregistered download.
const AbstractDownload* AbstractDownloadsNetworkRequestsLogger::senderDownload() const
{
    const auto* d = qobject_cast<const AbstractDownload*>(sender());
    return d && m_logs.contains(d) ? d : nullptr;
}

QByteArray AbstractDownloadsNetworkRequestsLogger::section(const char* title, const QStringList& lines)
{
    QByteArray data = QByteArray("======= ") + title + " =======" + endline;
    QStringList safe;
    safe.reserve(lines.size());
    for (const QString& line : lines)
        safe.append(headerForLog(line));
    // Characters outside Latin-1 become question marks here.
    data += safe.join(QLatin1String(endline)).toLatin1() + endline;
    return data;
}

void AbstractDownloadsNetworkRequestsLogger::onDownloadRunning(bool isRunning)
{
    const AbstractDownload* d = senderDownload();
    if (!d)
        return;
    DownloadLog& log = m_logs[d];
    if (isRunning) {
        // A repeated start signal keeps the writer and what it has been given.
        if (log.writer)
            return;
        log.writer = QSharedPointer<FileDataAsyncWriter>(trackQObject(new FileDataAsyncWriter(0, 'P')),
                                                         deleteWriterLater);
        // Done before the first processData call; moveToThread needs an object without a parent.
        if (m_writerThread)
            log.writer->moveToThread(m_writerThread);
        QByteArray data = QByteArray("======= RESOURCE URL =======") + endline;
        data += urlForLog(d->info().source.url).toLatin1() + endline;
        log.writer->processData(data);
        return;
    }
    if (!log.writer)
        return;
    // Fails only without a logs folder; the collected sections are then dropped with the writer.
    if (!makeSureLogFileOpened(d)) {
        closeDownloadLogAndUnregister(d);
        return;
    }
    const auto& info = d->info();
    QByteArray tail;
    if (info.isFinished()) {
        tail = QByteArray("======= BODY =======") + endline;
        // A download saved to disk is logged by its path only; for other destinations the data
        // itself goes into the log.
        if (info.destination.type == DdtFolder)
            tail += "Saved in the file: " + info.filePath(0, false).toUtf8();
        else
            tail += info.destination.data;
    } else {
        tail = QByteArray("======= ERROR =======") + endline;
        tail += errorToText(info.lastError).toUtf8();
    }
    tail += endline;
    log.writer->processData(tail);
    // Removes the record that log refers to, so log must not be used after this. Another run is
    // logged only after registerDownload is called again.
    closeDownloadLogAndUnregister(d);
}

void AbstractDownloadsNetworkRequestsLogger::onDownloadSendingRequestHeaders(qlonglong connectionId, QStringList headers)
{
    const AbstractDownload* d = senderDownload();
    if (!d)
        return;
    DownloadLog& log = m_logs[d];
    if (log.responseLogged || !log.writer)
        return;
    // The first headers seen choose the connection: if 7 comes first, those of 9 are skipped for
    // the rest of the run.
    if (!log.requestLogged)
        log.connectionId = connectionId;
    else if (connectionId != log.connectionId)
        return;
    log.requestLogged = true;
    log.writer->processData(section("REQUEST HEADERS", headers));
}

void AbstractDownloadsNetworkRequestsLogger::onDownloadGotResponseHeaders(qlonglong connectionId, QStringList headers)
{
    const AbstractDownload* d = senderDownload();
    if (!d)
        return;
    DownloadLog& log = m_logs[d];
    if (!log.writer)
        return;
    // A response may also choose the connection; once one is logged, later request headers are
    // ignored.
    if (!log.requestLogged && !log.responseLogged)
        log.connectionId = connectionId;
    else if (connectionId != log.connectionId)
        return;
    log.responseLogged = true;
    log.writer->processData(section("RESPONSE HEADERS", headers));
}

void AbstractDownloadsNetworkRequestsLogger::onDownloadDestroyed(QObject* d)
{
    // The object is already reduced to a QObject here, so senderDownload could not cast it; its
    // address is enough to find the record.
    closeDownloadLogAndUnregister(d ? d : sender());
}

bool AbstractDownloadsNetworkRequestsLogger::makeSureLogFileOpened(const AbstractDownload* download)
{
    DownloadLog& log = m_logs[download];
    if (log.fileOpened)
        return true;
    // Without its folder the name would land at the root of the file system.
    if (m_logsFolder.isEmpty())
        return false;
    // Set before opening, so a second call for the same record returns early.
    log.fileOpened = true;
    ++m_fileCounter;
    // 19 characters reach up to the seconds, as in "2030-01-02T03:04:05"; the counter tells apart
    // downloads with equal time and title.
    const QString time = sanitizeFileName(log.registrationTime.toString(Qt::ISODate).left(19), true, QString());
    const QString title = sanitizeFileName(download->info().effectiveTitle(), true, QString());
    const QString path =
        m_logsFolder + QLatin1Char('/') + QStringLiteral("R_%1_%2_%3.log").arg(time).arg(m_fileCounter).arg(title);
    // Headers and bodies may carry private data: the file is made for the user
    // alone before the writer opens it.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
    log.writer->open(path, 0);
    return true;
}

void AbstractDownloadsNetworkRequestsLogger::closeDownloadLogAndUnregister(const QObject* download)
{
    if (!download)
        return;
    disconnect(download, nullptr, this, nullptr);
    // Drops the record's hold on the writer, which leads to deleteWriterLater once no other
    // pointer shares it.
    m_logs.remove(download);
}
