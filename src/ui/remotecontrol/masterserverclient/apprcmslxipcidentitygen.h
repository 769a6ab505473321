#pragma once

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AppRcPeerIdentityKeeper;

// The part "identityGen": asks the master server for a name, makes an RSA
// key and a certificate request for it, and stores the certificate issued.
class AppRcMsLxIpcIdentityGen : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit AppRcMsLxIpcIdentityGen(QSharedPointer<AppRcPeerIdentityKeeper> identityKeeper,
                                     QObject* parent = nullptr);

    QByteArray pendingPrivateKey() const { return m_pendingKey; }
    // The request's PEM text; empty when the name or key does not allow one.
    // Sets the pending key.
    QByteArray buildCertificateRequest(const QString& commonName);

signals:
    void requestNewIdentityFinished(AbstractError error);

public slots:
    void requestNewIdentity();
    void processLx(QVariantHash hash) override;

private:
    void requestCertificate(const QString& commonName);
    void onSignReply(const QVariantHash& hash);
    bool certificateFitsRequest(const QByteArray& certificatePem) const;

    QSharedPointer<AppRcPeerIdentityKeeper> m_identityKeeper;
    QByteArray m_pendingKey;
    QString m_pendingName;
};
