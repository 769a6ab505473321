/*
 * Fans each JSON send out to the registered parts and gathers their answers into one verdict.
 * send() opens a tally of the parts that owe an answer and then emits sendRequested;
 * reportSendOutcome() and the removal of a part strike parts off, and settleLocked() closes the
 * tally when none is left. One mutex guards parts, tallies and peer levels. Signals go out after
 * it is released, so a slot may call back into the manager.
 */
#include "remotejsonrequestsmanager.h"

#include "qtapplogstream.h"

RemoteJsonRequestsManager::RemoteJsonRequestsManager(QSharedPointer<IdCounter> idCounter, QObject* parent)
    : AbstractJsonRequestsManager(parent),
      m_idCounter(idCounter ? std::move(idCounter) : QSharedPointer<IdCounter>::create(1))
{
}

RemoteJsonRequestsManager::~RemoteJsonRequestsManager() = default;

qint64 RemoteJsonRequestsManager::nextId()
{
    // fetch_add returns the old value, so a counter created at 1 gives 1 first.
    return m_idCounter->fetch_add(1);
}

bool RemoteJsonRequestsManager::hasPeerAtLevel(int minimumApiVersion) const
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_peerLevels.cbegin(); it != m_peerLevels.cend(); ++it) {
        if (it.key() >= minimumApiVersion && it.value() > 0)
            return true;
    }
    return false;
}

void RemoteJsonRequestsManager::send(qint64 id, QString json, bool isRequest, bool forceSendImmediately,
                                     int minimumApiVersion)
{
    // Only requests are held to a level: a response goes on to the parts even if its minimum is
    // not met.
    if (isRequest && minimumApiVersion > 0 && !hasPeerAtLevel(minimumApiVersion)) {
        OMX_LOG_DEFAULT << "[RemoteJsonRequestsManager]: no peer at level " << minimumApiVersion << " for request "
                        << id;
        emit sendFailed(id, json, isRequest);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (m_parts.isEmpty()) {
            // The mutex is not recursive, so a slot of sendFailed that calls send() again would
            // deadlock if it were still held.
            lock.unlock();
            OMX_LOG_DEFAULT << "[RemoteJsonRequestsManager]: no connection for " << (isRequest ? "request " : "response ")
                            << id;
            emit sendFailed(id, json, isRequest);
            return;
        }
        // Recorded before sendRequested goes out, because a part may answer during the emit and an
        // answer without a tally is ignored. Request 5 and response 5 have different keys and are
        // counted apart.
        Tally& tally = m_tallies[Key{id, isRequest}];
        tally.json = json;
        tally.waiting.unite(m_parts);
    }
    emit sendRequested(id, json, isRequest, forceSendImmediately, minimumApiVersion);
}

void RemoteJsonRequestsManager::changePartsCount(bool added, const QObject* part)
{
    m_partsCount.fetch_add(added ? 1 : -1);
    QList<QPair<Key, QString>> failed;
    {
        QMutexLocker lock(&m_mutex);
        if (added) {
            m_parts.insert(part);
            return;
        }
        m_parts.remove(part);
        // A part that goes never answers the sends it still owed.
        const QList<Key> keys = m_tallies.keys();
        // Walks a copy of the keys, since settleLocked() erases entries from the hash.
        for (const Key& key : keys) {
            auto it = m_tallies.find(key);
            if (!it->waiting.remove(part))
                continue;
            // Copied first: settleLocked() erases the tally that holds it.
            const QString json = it->json;
            if (settleLocked(key))
                failed.append({key, json});
        }
    }
    for (const auto& f : std::as_const(failed))
        emit sendFailed(f.first.id, f.second, f.first.isRequest);
}

void RemoteJsonRequestsManager::changePeerApiVersion(int oldVersion, int newVersion)
{
    QMutexLocker lock(&m_mutex);
    // A version of 0 is not counted, so a change from 0 to 1 only adds a peer and one from 1 to 0
    // only removes it.
    if (oldVersion > 0) {
        auto it = m_peerLevels.find(oldVersion);
        if (it != m_peerLevels.end() && --it.value() <= 0)
            m_peerLevels.erase(it);
    }
    if (newVersion > 0)
        ++m_peerLevels[newVersion];
}

void RemoteJsonRequestsManager::reportSendOutcome(const QObject* part, qint64 id, const QString& json, bool isRequest,
                                                  SendOutcome outcome)
{
    const Key key{id, isRequest};
    QString failedJson;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_tallies.find(key);
        if (it == m_tallies.end())
            return;
        // Dropped sets neither flag and merely ends the wait for this part.
        if (outcome == SendOutcome::Sent)
            it->sent = true;
        else if (outcome == SendOutcome::Failed)
            it->failed = true;
        it->waiting.remove(part);
        failedJson = it->json.isEmpty() ? json : it->json;
        if (!settleLocked(key))
            return;
    }
    OMX_LOG_DEFAULT << "[RemoteJsonRequestsManager]: " << (isRequest ? "request " : "response ") << id
                    << " was sent by no connection";
    emit sendFailed(id, failedJson, isRequest);
}

bool RemoteJsonRequestsManager::settleLocked(const Key& key)
{
    auto it = m_tallies.find(key);
    if (it == m_tallies.end() || !it->waiting.isEmpty())
        return false;
    // One Sent outweighs every failure: Sent with Failed gives false, Failed with Dropped gives
    // true, and Dropped alone gives false.
    const bool failed = !it->sent && it->failed;
    m_tallies.erase(it);
    return failed;
}
