/*
 * Carries credentials questions between two connected ends, keyed by scope. A local authRequested
 * signal is noted in m_forwarded and sent to the peer; a question from the peer is noted in
 * m_received and opened through the requestor. When a received question finishes here, its user,
 * password and remember flag go back, and the peer applies them with setAuth. The two sets tell
 * whose question a scope is, which keeps questions and answers from being echoed.
 */
#include "lxipctwowaynetworkauthrequestor.h"

#include "qt/network/qttwowaynetworkauthrequestor.h"

namespace {
const QString kAuthQuestionsPartName = QStringLiteral("networkAuthRequestor");

QVariantHash scopeMessage(const QString& reason, const QtNetworkAuthScope& scope)
{
    return {{QStringLiteral("name"), kAuthQuestionsPartName},
            {QStringLiteral("reason"), reason},
            {QStringLiteral("proxy"), scope.proxy},
            {QStringLiteral("rootUrl"), scope.rootUrl},
            {QStringLiteral("realm"), scope.realm}};
}

QtNetworkAuthScope scopeOf(const QVariantHash& hash)
{
    return {hash.value(QStringLiteral("proxy")).toBool(), hash.value(QStringLiteral("rootUrl")).toUrl(),
            hash.value(QStringLiteral("realm")).toString()};
}
} // namespace

LxIpcTwoWayNetworkAuthRequestor::LxIpcTwoWayNetworkAuthRequestor(
    QSharedPointer<QtTwoWayNetworkAuthRequestor> requestor, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_requestor(std::move(requestor))
{
    connect(m_requestor.data(), &QtTwoWayNetworkAuthRequestor::authRequested, this,
            &LxIpcTwoWayNetworkAuthRequestor::onAuthRequested);
    connect(m_requestor.data(), &QtTwoWayNetworkAuthRequestor::authRequestFinished, this,
            &LxIpcTwoWayNetworkAuthRequestor::onAuthRequestFinished);
}

void LxIpcTwoWayNetworkAuthRequestor::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("authRequested")) {
        const auto scope = scopeOf(hash);
        if (m_received.contains(scope))
            return;
        // Noted before requestAuth: if that call emits authRequested at once, onAuthRequested
        // finds the scope here and does not send the question back to its sender.
        m_received.insert(scope);
        m_requestor->requestAuth(scope);
    } else if (reason == QLatin1String("authRequestFinished")) {
        const auto scope = scopeOf(hash);
        // Only answers to what this end asked are applied.
        if (!m_forwarded.remove(scope))
            return;
        m_requestor->setAuth(scope,
                             {hash.value(QStringLiteral("user")).toString(),
                              hash.value(QStringLiteral("password")).toString()},
                             hash.value(QStringLiteral("remember")).toBool());
    }
}

void LxIpcTwoWayNetworkAuthRequestor::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        return;
    // The peer's questions stay open here; nobody will hear their answers.
    m_received.clear();
    // The set is emptied before the loop, so a slot that runs during setAuth and changes
    // m_forwarded cannot disturb the iteration. Each waiting question ends with an empty record
    // that is not remembered.
    const auto forwarded = std::exchange(m_forwarded, {});
    for (const auto& scope : forwarded)
        m_requestor->setAuth(scope, {}, false);
}

void LxIpcTwoWayNetworkAuthRequestor::onAuthRequested(QtNetworkAuthScope scope)
{
    if (m_received.contains(scope))
        return;
    m_forwarded.insert(scope);
    emit sendLx(scopeMessage(QStringLiteral("authRequested"), scope));
}

void LxIpcTwoWayNetworkAuthRequestor::onAuthRequestFinished(QtNetworkAuthScope scope, QtNetworkAuthRecord record,
                                                            bool remember)
{
    // Removal doubles as the test: a scope that the peer did not ask about, or whose answer has
    // already gone out, sends nothing.
    if (!m_received.remove(scope))
        return;
    auto hash = scopeMessage(QStringLiteral("authRequestFinished"), scope);
    hash.insert(QStringLiteral("user"), record.user);
    hash.insert(QStringLiteral("password"), record.password);
    hash.insert(QStringLiteral("remember"), remember);
    emit sendLx(hash);
}
