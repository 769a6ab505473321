#pragma once

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QSslConfiguration>
#include <QString>

class AppMiscData;

// This instance's remote-control identity (certificate and RSA key) in the
// misc data; the certificate's subject name is the id others connect to.
// Reads the store each time and holds no copy.
class AppRcPeerIdentityKeeper : public QObject
{
    Q_OBJECT
public:
    explicit AppRcPeerIdentityKeeper(QSharedPointer<AppMiscData> miscData, QObject* parent = nullptr);

    // Without an identity the local certificate goes; an identity that does
    // not parse, or whose halves do not belong together, changes nothing.
    void applyTo(QSslConfiguration& configuration) const;
    // Empty without a whole, readable identity.
    QString id() const;
    bool isEmpty() const;
    // The key is stored enciphered; two empty texts remove the identity.
    void setIdentity(const QByteArray& certificatePem, const QByteArray& privateKeyPem);

signals:
    void identityChanged();

private:
    bool readIdentity(QSslCertificate* certificate, QSslKey* key) const;

    QSharedPointer<AppMiscData> m_miscData;
};
