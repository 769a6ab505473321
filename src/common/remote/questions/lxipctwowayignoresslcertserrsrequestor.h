#pragma once

#include <QSet>
#include <QSharedPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QUrl>

#include "app/qt/qtsslhost.h"
#include "qtabstractlxipcpart.h"

class QtTwoWayIgnoreSslCertificateErrorsRequestor;

// "ignoreSslCertsErrsRequestor", the same on both ends: certificate-error and
// new-host questions opened on one end are opened on the other, and their
// answers come back. Matched by certificate or by host.
class LxIpcTwoWayIgnoreSslCertsErrsRequestor : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcTwoWayIgnoreSslCertsErrsRequestor(QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> requestor,
                                           QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
    void onIgnoreRequested(QUrl url, QSslCertificate cert, QList<QSslError::SslError> errors,
                           QStringList errorsStrings);
    void onIgnoreRequestFinished(QSslCertificate cert, bool ignoreAllErrors);
    void onAddKnownHostRequested(QtSslHost host);
    void onAddKnownHostRequestFinished(QtSslHost host, bool accepted);

private:
    void processIgnoreRequested(const QVariantHash& hash);
    void processIgnoreRequestFinished(const QVariantHash& hash);
    void processAddKnownHostRequested(const QVariantHash& hash);
    void processAddKnownHostRequestFinished(const QVariantHash& hash);

    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> m_requestor;
    QSet<QSslCertificate> m_forwardedCerts;
    QSet<QSslCertificate> m_receivedCerts;
    QSet<QtSslHost> m_forwardedHosts;
    QSet<QtSslHost> m_receivedHosts;
};
