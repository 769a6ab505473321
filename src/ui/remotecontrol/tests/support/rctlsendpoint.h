#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include "qtsslserver.h"
#include "rctestpki.h"

// A TLS endpoint on loopback certified by the test authority under the
// name `base`, as a remote user interface or the relay waits for a peer.
inline QtSslServer* rcTlsEndpoint(const RcTestPki& pki, const QString& base, QObject* parent)
{
    const QSslCertificate cert(RcTestPki::read(pki.certPath(base)), QSsl::Pem);
    const QSslKey key(RcTestPki::read(pki.keyPath(base)), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    const QSslCertificate ca(RcTestPki::read(pki.caCertPath()), QSsl::Pem);
    auto* server = new QtSslServer(
        [cert, key, ca] {
            auto* s = new QSslSocket;
            QSslConfiguration c = s->sslConfiguration();
            c.setLocalCertificate(cert);
            c.setPrivateKey(key);
            c.setCaCertificates({ca});
            c.setPeerVerifyMode(QSslSocket::VerifyPeer);
            s->setSslConfiguration(c);
            return s;
        },
        {}, parent);
    server->listen(QtSocketAddress(QHostAddress::LocalHost, 0));
    return server;
}
