#pragma once

#include "app/qt/qtabstractknownsslhostskeeper.h"
#include "app/qt/qtabstractsslcertificateskeeper.h"

#include <QNetworkReply>
#include <QSharedPointer>
#include <QSslError>

// Judges the certificate errors of replies and the unknown host keys of
// downloads: what the keepers trust passes at once, the rest becomes a
// question (the reply fails meanwhile).
class QtNetworkSslErrorsManager : public QObject
{
    Q_OBJECT
public:
    QtNetworkSslErrorsManager(QSharedPointer<QtAbstractSslCertificatesKeeper> certificatesKeeper,
                              QSharedPointer<QtAbstractKnownSslHostsKeeper> hostsKeeper, QObject* parent = nullptr);

    // Certificates whose flags have this bit set pass whatever their errors.
    static constexpr quint64 IgnoreAllErrorsFlag = 1;

signals:
    void certificateErrors(QUrl url, QSslCertificate cert, QList<QSslError::SslError> errors,
                           QStringList errorsStrings);
    void sslUnknownHost(QtSslHost host);

public slots:
    // Runs inside the reply's sslErrors signal.
    void onSslErrors(QNetworkReply* reply, QList<QSslError> errors);
    // The same for a request to the URL; true when every error passes.
    bool judgeSslErrors(const QUrl& url, const QList<QSslError>& errors);
    void onSslAcceptUnknownHostRequired(QtSslHost host, bool* accept);

private:
    QSharedPointer<QtAbstractSslCertificatesKeeper> m_certificatesKeeper;
    QSharedPointer<QtAbstractKnownSslHostsKeeper> m_hostsKeeper;
};
