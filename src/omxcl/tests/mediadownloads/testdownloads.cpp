/*
 * Gives tests working downloads without the real engine: transfers over HTTP, a factory, a manager
 * for child downloads and a local server. A started download goes through begin(),
 * onReplyFinished() and then writeNextChunk() once per timer tick, and end() closes the run
 * whether it finished, failed or was stopped. The body is fetched whole and written in chunks, so
 * a test can stop midway and resume. The factory notes what it created, the manager what it was
 * told to remove and the server how often a path was requested.
 */
#include "testdownloads.h"

#include "qtapplogstream.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUuid>

// Static, so a change made by one test acts on all downloads and lasts until it is set back.
int TestTransferDownload::chunkSize = 1 << 20;
bool TestTransferDownload::reportsResumeSupport = true;
bool TestTransferDownload::writesAtOffset = true;

namespace {

// Gives 0 for a file without sections, which makes a new transfer start at the beginning.
qint64 doneOf(const AbstractDownloadFileInfo& f)
{
    qint64 done = 0;
    for (const auto& s : f.sections)
        done += s.done;
    return done;
}

} // namespace

TestTransferDownload::TestTransferDownload(qint64 id, QObject* parent)
    : AbstractDownload(id, parent)
    , m_network(new QNetworkAccessManager(this))
{
    // With interval 0 the timer fires once per pass of the event loop, so commands and signals are
    // handled between two chunks.
    m_tick.setInterval(0);
    connect(&m_tick, &QTimer::timeout, this, &TestTransferDownload::writeNextChunk);
}

TestTransferDownload::~TestTransferDownload() = default;

const QtConnectionsMap& TestTransferDownload::connectionsMap() const
{
    // Static because the function returns a reference.
    static const QtConnectionsMap empty;
    return empty;
}

bool TestTransferDownload::setInfo(const AbstractDownloadPersistentInfo& info)
{
    m_info = info;
    emit changed(false);
    return true;
}

bool TestTransferDownload::updateInfoFields(const AbstractDownloadPersistentInfo& info, qint64 fields,
                                            BitFlagsUpdateMode mode)
{
    const bool result = m_info.updateFields(info, fields, mode);
    if (result)
        emit changed(false);
    return result;
}

bool TestTransferDownload::setInitData(const QVariant& data)
{
    initData = data;
    return true;
}

void TestTransferDownload::clearLastError()
{
    if (m_info.lastError->code != 0)
        m_info.setLastError({});
}

void TestTransferDownload::doCommand(AbstractDownloadCommand cmd)
{
    switch (cmd) {
    case AdcQueryInfo:
    case AdcQueryInfo2:
        begin(true);
        break;
    case AdcStart:
        // A finished download ignores a start, while a query runs in either case.
        if (!m_info.isFinished())
            begin(false);
        break;
    case AdcStop:
        // The error goes through end(), which does not record a GenericError with code 4.
        if (m_running)
            end(genericErrorFromSource(OMX_SOURCE));
        break;
    default:
        break;
    }
}

void TestTransferDownload::begin(bool query)
{
    // A second command during a run has no effect, so at most one reply is pending.
    if (m_running)
        return;
    m_running = true;
    m_query = query;
    m_info.setLastError({});
    emit running(true);
    m_reply = m_network->get(QNetworkRequest(m_info.source.url));
    connect(m_reply, &QNetworkReply::finished, this, &TestTransferDownload::onReplyFinished);
}

void TestTransferDownload::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    // Ignores a finished signal that does not come from the current reply.
    if (!reply || sender() != reply)
        return;
    reply->deleteLater();
    // Cleared before any call of end(), which would otherwise abort the reply handled here.
    m_reply.clear();
    // Checked before the reply's own error, because Qt reports an error for 4xx and 5xx as well. A
    // 404 is thus recorded as HttpError 404 and not as a Qt error number.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        end(AbstractError(status, "HttpError", OMX_SOURCE));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        end(AbstractError(int(reply->error()), "QtNetworkError", OMX_SOURCE));
        return;
    }
    m_body = reply->readAll();
    // Counts the full body even on a resume, since the request asks for no range.
    bytesFetched += m_body.size();
    // A record without files gets one named after the last part of the URL path. Later steps rely
    // on a first file being there.
    if (m_info.files.isEmpty()) {
        AbstractDownloadFileInfo file;
        file.path = m_info.source.url.fileName();
        m_info.files.append(file);
    }
    auto& file = m_info.files.first();
    file.size = m_body.size();
    if (m_query) {
        emit changed(false);
        end({});
        return;
    }
    // Resumes after the bytes already done. If they equal the body size, the first
    // writeNextChunk() has nothing to write and goes straight to the finish.
    m_position = doneOf(file);
    if (m_position > m_body.size()) {
        end(genericError(2, OMX_SOURCE, "more done than the resource holds"));
        return;
    }
    m_info.resumeSupport = reportsResumeSupport ? 1 : 0;
    // Started before the first chunk, because that call may already finish and end() then stops
    // the timer. In the other order the timer would keep running.
    m_tick.start();
    writeNextChunk();
}

void TestTransferDownload::writeNextChunk()
{
    if (!m_running)
        return;
    auto& file = m_info.files.first();
    // A body of 2.5 MiB with the default chunk size is written as 1 MiB, 1 MiB and 0.5 MiB.
    const qint64 n = qMin<qint64>(chunkSize, m_body.size() - m_position);
    if (n > 0) {
        // ReadWrite keeps the bytes of earlier chunks, where WriteOnly alone would truncate the
        // file. The file is closed at the end of this block, before the record is marked finished.
        QFile out(m_info.filePath(0, false));
        if (!out.open(QIODevice::ReadWrite) || !out.seek(file.writeOffset + m_position)
            || out.write(m_body.constData() + m_position, n) != n) {
            end(qtFileError(out, OMX_SOURCE));
            return;
        }
        m_position += n;
    }
    // One section replaces whatever was there and carries the position reached, which doneOf()
    // reads on the next start. An empty body gets its section here too.
    file.sections = {{0, file.size, m_position}};
    if (m_position < m_body.size()) {
        emit changed(false);
        return;
    }
    // Set before the signal, so a slot that looks at the record finds it finished.
    m_info.setFinished(true, true);
    emit changed(true);
    end({});
}

void TestTransferDownload::end(const AbstractError& error)
{
    m_tick.stop();
    if (m_reply) {
        // abort() emits finished, so the connection is cut first; otherwise onReplyFinished()
        // would run in the middle of end().
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply.clear();
    }
    // A stop asked for leaves no error, as with the engine's downloads.
    if (error.code != 0 && !(error.category == "GenericError" && error.code == 4))
        m_info.setLastError(error);
    // Cleared before the signals, so a slot may start the download again at once.
    m_running = false;
    emit changed(false);
    emit running(false);
}

std::unique_ptr<AbstractDownload> TestDownloadsFactory::createDownload(bool preferWebModule,
                                                                       const AbstractDownloadPersistentInfo& info,
                                                                       AbstractError* error, const QString& moduleUid,
                                                                       qint64 id, QObject* parent)
{
    // Lets a test see how its code copes with a null download and error code 6.
    if (refuse) {
        if (error)
            *error = genericError(6, OMX_SOURCE);
        return {};
    }
    AbstractDownloadPersistentInfo record = info;
    // The argument goes before the record's own module, and the default applies when both are
    // empty.
    if (!moduleUid.isEmpty())
        record.moduleUid = moduleUid;
    else if (record.moduleUid.isEmpty())
        record.moduleUid = preferWebModule ? QStringLiteral("downloadsweb") : QStringLiteral("test");
    // An id of -1 means that the factory numbers the download itself.
    auto d = std::make_unique<TestTransferDownload>(id == -1 ? nextId++ : id, parent);
    d->setInfo(record);
    created.append(record);
    // The caller owns the download; this entry does not keep it alive.
    downloads.append(d.get());
    return d;
}

void TestInfoChanger::changeFlags(quint64 flags, bool setFlags)
{
    AbstractDownloadPersistentInfo info;
    info.flags = flags;
    // The Flags mask limits the update to the flags, so the other, default values of info do not
    // reach the download. infoChanged follows even when nothing changed.
    m_download->updateInfoFields(info, AbstractDownloadPersistentInfo::Flags, setFlags ? BfumAdd : BfumClear);
    emit infoChanged();
}

void TestInfoChanger::updateWith(AbstractDownloadPersistentInfo info, qint64 fields, BitFlagsUpdateMode fum)
{
    m_download->updateInfoFields(info, fields, fum);
    emit infoChanged();
}

TestChildDownloadsManager::TestChildDownloadsManager(qint64 parentId)
    : m_parentId(parentId)
    , m_pack(QSharedPointer<AbstractDownloadsPack>::create())
{
}

void TestChildDownloadsManager::scheduleStart(const QSharedPointer<AbstractDownload>& d)
{
    if (!startsChildren)
        return;
    // A weak pointer, so the pending start does not keep a removed download alive.
    QWeakPointer<AbstractDownload> weak = d;
    QTimer::singleShot(0, this, [weak] {
        const auto child = weak.toStrongRef();
        // Checked when the timer fires, because the child may have been started or finished since
        // it was scheduled.
        if (child && !child->isRunning() && !child->info().isFinished())
            child->doCommand(AdcStart);
    });
}

void TestChildDownloadsManager::animateDownloads(QList<qint64> ids)
{
    for (qint64 id : ids) {
        if (const auto d = m_pack->download(id))
            scheduleStart(d);
    }
}

bool TestChildDownloadsManager::addDownload(std::unique_ptr<AbstractDownload> download)
{
    const auto& info = download->info();
    // Accepts a child of this parent with a valid creation time, a non-empty folder as destination
    // and an id not yet in the pack. On refusal the download is destroyed on return, as the
    // unique_ptr still owns it.
    if (info.parentDownloadId != m_parentId || !info.creationTime.isValid() || info.destination.type != DdtFolder
        || info.destination.path.isEmpty() || m_pack->download(download->id()))
        return false;
    // deleteLater() instead of delete, since the last reference may go away while one of the
    // download's own signals is being handled.
    QSharedPointer<AbstractDownload> d(download.release(), [](AbstractDownload* p) { p->deleteLater(); });
    m_pack->addDownload(d);
    scheduleStart(d);
    return true;
}

void TestChildDownloadsManager::removeDownloads(QList<qint64> ids, bool removeFiles, QString reason)
{
    // Noted before the lookup, so a call with unknown ids is recorded as well.
    removals.append({ids, removeFiles, reason});
    for (qint64 id : ids) {
        const auto d = m_pack->download(id);
        if (!d)
            continue;
        // Stopped first, so the download writes no further chunk to a file that is removed below.
        if (d->isRunning())
            d->doCommand(AdcStop);
        if (removeFiles) {
            for (int i = 0; i < d->info().files.size(); ++i) {
                // Both forms of the path are tried; removing a file that does not exist just
                // returns false.
                QFile::remove(d->info().filePath(i, false));
                QFile::remove(d->info().filePath(i, true));
            }
        }
        m_pack->removeDownload(id);
    }
}

QSharedPointer<AbstractDownloadInfoChanger> TestChildDownloadsManager::downloadInfoChanger(qint64 id)
{
    const auto d = m_pack->download(id);
    return d ? QSharedPointer<AbstractDownloadInfoChanger>(new TestInfoChanger(d)) : nullptr;
}

void TestChildDownloadsManager::clearDownloadsErrors()
{
    for (const auto& d : m_pack->downloads()) {
        // A running download keeps its state.
        if (!d->isRunning())
            d->clearLastError();
    }
}

qint64 TestChildDownloadsManager::downloadId(const QUuid& uuid)
{
    for (const auto& d : m_pack->downloads()) {
        if (d->info().uuid == uuid)
            return d->id();
    }
    return -1;
}

QUuid TestChildDownloadsManager::downloadUuid(qint64 id)
{
    const auto d = m_pack->download(id);
    return d ? d->info().uuid : QUuid();
}

TestHttpServer::TestHttpServer()
{
    // Port 0 lets the system choose a free port, which url() then reports.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

QUrl TestHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void TestHttpServer::setReply(const QString& path, int status, const QByteArray& body)
{
    // Replaces an earlier reply for the path. The key has to match the request target exactly,
    // including a query string.
    m_replies.insert(path, {status, body});
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared by the calls of the lambda below, since a request can arrive in several pieces.
        auto buffer = QSharedPointer<QByteArray>::create();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // The blank line ends the headers. Until it has arrived nothing is answered.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // GET /a.bin HTTP/1.1 splits into method, path and protocol; a shorter line leaves the
            // path empty.
            const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QString path = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
            const bool head = words.value(0) == "HEAD";
            ++requests[path];
            // A path without a set reply gets a 404 with an empty body, and it is counted like the
            // others.
            const auto reply = m_replies.value(path, {404, QByteArray()});
            // Content-Length gives the size of the body for HEAD too, although the body itself is
            // then left out.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.first) + " X\r\nContent-Length: "
                           + QByteArray::number(reply.second.size()) + "\r\nConnection: close\r\n\r\n";
            if (!head)
                out += reply.second;
            socket->write(out);
            // Closes after the pending bytes are written; the disconnected signal then deletes the
            // socket.
            socket->disconnectFromHost();
        });
    }
}
