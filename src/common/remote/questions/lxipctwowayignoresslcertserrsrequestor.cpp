/*
 * Links a local requestor with the one at the peer, so a question about certificate errors or an
 * unknown host raised at either end can be answered at the other. Questions raised here are sent
 * out and remembered in the forwarded sets; questions from the peer are raised here and remembered
 * in the received sets. An answer is passed on only if its question is in the matching set, which
 * it then leaves. These sets keep a question or answer from bouncing between the ends, and a
 * disconnect empties them all.
 */
#include "lxipctwowayignoresslcertserrsrequestor.h"

#include "qt/network/qttwowayignoresslcertificateerrorsrequestor.h"
#include "qtapplogstream.h"

namespace {
const QString kSslQuestionsPartName = QStringLiteral("ignoreSslCertsErrsRequestor");

QVariantHash message(const QString& reason)
{
    return {{QStringLiteral("name"), kSslQuestionsPartName}, {QStringLiteral("reason"), reason}};
}

// Null when the bytes are not one PEM certificate.
QSslCertificate certOf(const QVariantHash& hash)
{
    const auto certs = QSslCertificate::fromData(hash.value(QStringLiteral("cert")).toByteArray(), QSsl::Pem);
    // fromData returns a list: unreadable bytes give 0 certificates and two joined PEM
    // certificates give 2, so both cases are dropped. Callers recognise the result by isNull().
    if (certs.size() != 1) {
        OMX_LOG_DEFAULT << "[LxIpcTwoWayIgnoreSslCertsErrsRequestor]: WARNING: dropped a message whose certificate "
                           "does not read back";
        return {};
    }
    return certs.first();
}

// Empty when the value does not read back as a host with a key.
QtSslHost hostOf(const QVariantHash& hash)
{
    const QtSslHost host = qtSslHostFromVariant(hash.value(QStringLiteral("sslHost")));
    // Both the host name and the key are required. Callers recognise the returned default value by
    // empty().
    if (host.hp.host.isEmpty() || host.key.key.isEmpty()) {
        OMX_LOG_DEFAULT << "[LxIpcTwoWayIgnoreSslCertsErrsRequestor]: WARNING: dropped a message whose SSL host "
                           "does not read back";
        return {};
    }
    return host;
}
} // namespace

LxIpcTwoWayIgnoreSslCertsErrsRequestor::LxIpcTwoWayIgnoreSslCertsErrsRequestor(
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> requestor, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_requestor(std::move(requestor))
{
    using R = QtTwoWayIgnoreSslCertificateErrorsRequestor;
    using P = LxIpcTwoWayIgnoreSslCertsErrsRequestor;
    // Both directions hang on these signals, so they also fire for calls this part makes itself;
    // the slots sort those out through the sets.
    connect(m_requestor.data(), &R::ignoreErrorsRequested, this, &P::onIgnoreRequested);
    connect(m_requestor.data(), &R::ignoreErrorsRequestFinished, this, &P::onIgnoreRequestFinished);
    connect(m_requestor.data(), &R::addKnownHostRequested, this, &P::onAddKnownHostRequested);
    connect(m_requestor.data(), &R::addKnownHostRequestFinished, this, &P::onAddKnownHostRequestFinished);
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("ignoreRequested"))
        processIgnoreRequested(hash);
    else if (reason == QLatin1String("ignoreRequestFinished"))
        processIgnoreRequestFinished(hash);
    else if (reason == QLatin1String("addKnownHostRequested"))
        processAddKnownHostRequested(hash);
    else if (reason == QLatin1String("addKnownHostRequestFinished"))
        processAddKnownHostRequestFinished(hash);
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::processIgnoreRequested(const QVariantHash& hash)
{
    const QSslCertificate cert = certOf(hash);
    // A certificate that is already an open question of the peer is not raised a second time.
    if (cert.isNull() || m_receivedCerts.contains(cert))
        return;
    QList<QSslError::SslError> errors;
    const auto codes = hash.value(QStringLiteral("errors")).toList();
    for (const auto& code : codes)
        errors.append(QSslError::SslError(code.toLongLong()));
    // Must come before requestIgnoreErrors: if that emits ignoreErrorsRequested at once,
    // onIgnoreRequested finds the certificate here and does not send the question back to its
    // asker.
    m_receivedCerts.insert(cert);
    m_requestor->requestIgnoreErrors(hash.value(QStringLiteral("url")).toUrl(), cert, errors,
                                     hash.value(QStringLiteral("errorsStrings")).toStringList());
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::processIgnoreRequestFinished(const QVariantHash& hash)
{
    const QSslCertificate cert = certOf(hash);
    // remove() is both test and cleanup: it succeeds only for a question this end sent out, so an
    // answer nobody asked for, or a second one, changes nothing.
    if (cert.isNull() || !m_forwardedCerts.remove(cert))
        return;
    // If this emits ignoreErrorsRequestFinished, onIgnoreRequestFinished sends nothing unless the
    // peer has asked about the same certificate too. A missing "ignoreAllErrors" reads as false, a
    // refusal.
    m_requestor->setIgnoreErrors(cert, hash.value(QStringLiteral("ignoreAllErrors")).toBool());
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::processAddKnownHostRequested(const QVariantHash& hash)
{
    const QtSslHost host = hostOf(hash);
    if (host.empty() || m_receivedHosts.contains(host))
        return;
    // As with certificates, the host is noted before the call, so that onAddKnownHostRequested
    // takes the signal for the peer's own question.
    m_receivedHosts.insert(host);
    m_requestor->requestAddKnownHost(host);
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::processAddKnownHostRequestFinished(const QVariantHash& hash)
{
    const QtSslHost host = hostOf(hash);
    // Accepts one answer for each host that was sent out; the entry is gone afterwards.
    if (host.empty() || !m_forwardedHosts.remove(host))
        return;
    m_requestor->acceptAddKnownHost(host, hash.value(QStringLiteral("accepted")).toBool());
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::onConnectChanged(bool connected)
{
    // The base class is told first; on a connect nothing more happens, and earlier questions are
    // not sent again.
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (connected)
        return;
    // The peer's questions stay open here; what this end asked is refused.
    m_receivedCerts.clear();
    m_receivedHosts.clear();
    // The sets are moved out and left empty before the loops, as the calls below may lead back
    // into this part's slots, which change the same sets. For example, with A asked here and B
    // asked by the peer, a disconnect refuses A, while B stays open locally; a later answer to B
    // is not sent, since B has left the received set.
    const auto certs = std::exchange(m_forwardedCerts, {});
    const auto hosts = std::exchange(m_forwardedHosts, {});
    for (const auto& cert : certs)
        m_requestor->setIgnoreErrors(cert, false);
    for (const auto& host : hosts)
        m_requestor->acceptAddKnownHost(host, false);
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::onIgnoreRequested(QUrl url, QSslCertificate cert,
                                                               QList<QSslError::SslError> errors,
                                                               QStringList errorsStrings)
{
    // The signal comes from the peer's own question, raised here by processIgnoreRequested, so it
    // is not sent back.
    if (m_receivedCerts.contains(cert))
        return;
    // Noted before sending, because processIgnoreRequestFinished takes an answer only for a
    // certificate found in this set.
    m_forwardedCerts.insert(cert);
    QVariantList codes;
    for (auto error : errors)
        codes.append(qlonglong(error));
    auto hash = message(QStringLiteral("ignoreRequested"));
    hash.insert(QStringLiteral("url"), url);
    // PEM is the format certOf reads at the other end.
    hash.insert(QStringLiteral("cert"), cert.toPem());
    hash.insert(QStringLiteral("errors"), codes);
    hash.insert(QStringLiteral("errorsStrings"), errorsStrings);
    emit sendLx(hash);
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::onIgnoreRequestFinished(QSslCertificate cert, bool ignoreAllErrors)
{
    // Only a question of the peer gets an answer sent, and only once. A certificate that was asked
    // about locally is not in this set, so its result stays here.
    if (!m_receivedCerts.remove(cert))
        return;
    auto hash = message(QStringLiteral("ignoreRequestFinished"));
    hash.insert(QStringLiteral("cert"), cert.toPem());
    hash.insert(QStringLiteral("ignoreAllErrors"), ignoreAllErrors);
    emit sendLx(hash);
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::onAddKnownHostRequested(QtSslHost host)
{
    if (m_receivedHosts.contains(host))
        return;
    // Has to be in the set before an answer can arrive, or processAddKnownHostRequestFinished
    // would drop it.
    m_forwardedHosts.insert(host);
    auto hash = message(QStringLiteral("addKnownHostRequested"));
    // The counterpart of qtSslHostFromVariant in hostOf; host name and key must both survive the
    // trip.
    hash.insert(QStringLiteral("sslHost"), toVariant(host));
    emit sendLx(hash);
}

void LxIpcTwoWayIgnoreSslCertsErrsRequestor::onAddKnownHostRequestFinished(QtSslHost host, bool accepted)
{
    // The same rule as for certificates: the answer goes out only if the peer asked about this
    // host, and removing the entry stops a second one.
    if (!m_receivedHosts.remove(host))
        return;
    auto hash = message(QStringLiteral("addKnownHostRequestFinished"));
    hash.insert(QStringLiteral("sslHost"), toVariant(host));
    hash.insert(QStringLiteral("accepted"), accepted);
    emit sendLx(hash);
}
