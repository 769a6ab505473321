/*
 * Connects one IPC connection to the shared JSON requests manager. Outgoing requests are sent, or
 * queued in m_pending until a connection comes or the timer runs out; incoming ones get a local
 * id, and m_idMap remembers the peer's id for the answer. Each send ends in a report of Sent,
 * Failed or Dropped to the manager, which combines the outcomes of its parts. The part also
 * announces its API version and passes the peer's on to the manager.
 */
#include "lxipcjsonrequests.h"

#include <QThread>

#include "qtapplogstream.h"

using Outcome = RemoteJsonRequestsManager::SendOutcome;

LxIpcJsonRequests::LxIpcJsonRequests(QSharedPointer<RemoteJsonRequestsManager> manager, int apiVersion,
                                     QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(std::move(manager)), m_apiVersion(apiVersion),
      m_waitingTimer(new LxIpcWaitingTimer(this))
{
    connect(m_manager.data(), &RemoteJsonRequestsManager::sendRequested, this, &LxIpcJsonRequests::send);
    connect(this, &LxIpcJsonRequests::received, m_manager.data(), &RemoteJsonRequestsManager::received);
    // Failures reach the manager's listeners through the manager's tally,
    // which waits for every part: one part's failure is not the send's.
    connect(m_waitingTimer, &LxIpcWaitingTimer::timedOut, this, &LxIpcJsonRequests::onWaitingConnectedTimedOut);
    // Paired with the call in the destructor, so that the manager knows how many parts will
    // report.
    m_manager->changePartsCount(true, this);
}

LxIpcJsonRequests::~LxIpcJsonRequests()
{
    // Requests still queued have had no outcome yet, and the manager's tally would go on waiting
    // for this part. The reports must come before the part signs off below.
    for (const PendingRequest& r : std::as_const(m_pending))
        report(r.id, r.json, r.isRequest, Outcome::Failed);
    m_manager->changePeerApiVersion(m_peerApiVersion, 0);
    m_manager->changePartsCount(false, this);
}

void LxIpcJsonRequests::send(qint64 id, QString json, bool isRequest, bool forceSendImmediately, int minimumApiVersion)
{
    // The queue, the map and the connection state are touched only in the part's own thread. A
    // call from elsewhere is posted there with copies of its arguments.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { send(id, json, isRequest, forceSendImmediately, minimumApiVersion); },
            Qt::QueuedConnection);
        return;
    }
    if (isRequest && !m_connected) {
        if (forceSendImmediately) {
            fail(id, json, true);
            return;
        }
        m_pending.append(PendingRequest{id, json, true, minimumApiVersion});
        setRequiringServer(true);
        m_waitingTimer->restart();
        return;
    }
    if (isRequest) {
        // The peer's version is 0 while none is announced: a request with minimum 0 passes, one
        // with minimum 2 fails.
        if (m_peerApiVersion < minimumApiVersion) {
            fail(id, json, true);
            return;
        }
        OMX_LOG_DEFAULT << "[LxIpcJsonRequests]: request " << id << " (" << json.size() << " chars)";
        emit sendLx({{"name", name()}, {"reason", "request"}, {"id", id}, {"json", json}});
        report(id, json, true, Outcome::Sent);
        return;
    }
    // Answers are not queued: the peer ids they need are forgotten when the connection breaks.
    if (!m_connected) {
        fail(id, json, false);
        return;
    }
    const auto it = m_idMap.find(id);
    if (it == m_idMap.end()) {
        // Received over another connection.
        report(id, json, false, Outcome::Dropped);
        return;
    }
    // Undoes the numbering of processLx: if the peer's request 5 came in as local 41, the answer
    // to 41 leaves as 5. The entry is then erased, so a second answer to 41 is dropped.
    const qint64 peerId = it.value();
    m_idMap.erase(it);
    emit sendLx({{"name", name()}, {"reason", "response"}, {"id", peerId}, {"json", json}});
    report(id, json, false, Outcome::Sent);
}

void LxIpcJsonRequests::processLx(QVariantHash message)
{
    const QString reason = message.value("reason").toString();
    if (reason == QLatin1String("request")) {
        const qint64 peerId = message.value("id").toLongLong();
        const QString json = message.value("json").toString();
        const qint64 localId = m_manager->nextId();
        // Mapped before the signal, since a listener may answer from inside it.
        m_idMap.insert(localId, peerId);
        emit received(localId, json, true);
    } else if (reason == QLatin1String("response")) {
        // A response carries the id this side chose for its request, so no translation is needed.
        emit received(message.value("id").toLongLong(), message.value("json").toString(), false);
    } else if (reason == QLatin1String("api_version")) {
        const int version = message.value("api_version").toInt();
        // Versions below 1 count as 0, the same as none announced.
        setPeerApiVersion(version < 1 ? 0 : version);
    }
}

void LxIpcJsonRequests::onConnectChanged(bool connected)
{
    if (connected == m_connected)
        return;
    QtAbstractLxIpcPart::onConnectChanged(connected);
    // Set before the flush, or send() would put the requests back into the queue.
    m_connected = connected;
    if (connected) {
        sendApiVersion();
        m_waitingTimer->stop();
        const QList<PendingRequest> pending = std::exchange(m_pending, {});
        for (const PendingRequest& r : pending)
            send(r.id, r.json, r.isRequest, true, r.minimumApiVersion);
        setRequiringServer(false);
        return;
    }
    // Both the version and the peer ids belong to the connection that just ended.
    setPeerApiVersion(0);
    m_idMap.clear();
}

void LxIpcJsonRequests::sendApiVersion()
{
    // An own version of 0 is not announced.
    if (m_connected && m_apiVersion != 0)
        emit sendLx({{"name", name()}, {"reason", "api_version"}, {"api_version", m_apiVersion}});
}

void LxIpcJsonRequests::onWaitingConnectedTimedOut()
{
    // The queue may already be empty when the timer fires; then there is nothing to fail.
    if (m_pending.isEmpty())
        return;
    const QList<PendingRequest> pending = std::exchange(m_pending, {});
    OMX_LOG_DEFAULT << "[LxIpcJsonRequests]: no connection in time for " << pending.size() << " requests";
    for (const PendingRequest& r : pending)
        fail(r.id, r.json, r.isRequest);
    setRequiringServer(false);
}

void LxIpcJsonRequests::fail(qint64 id, const QString& json, bool isRequest)
{
    // The signal tells this part's own listeners; the report feeds the manager's tally.
    emit sendFailed(id, json, isRequest);
    report(id, json, isRequest, Outcome::Failed);
}

void LxIpcJsonRequests::report(qint64 id, const QString& json, bool isRequest, Outcome outcome)
{
    m_manager->reportSendOutcome(this, id, json, isRequest, outcome);
}

void LxIpcJsonRequests::setPeerApiVersion(int version)
{
    // The manager gets the old and the new value, so the member must change only after this call.
    m_manager->changePeerApiVersion(m_peerApiVersion, version);
    m_peerApiVersion = version;
}
