/*
 * Declares a certificate store in which trust is tied to single hosts. The map answers the
 * questions, and the table serves to fill it at construction and to keep its changes.
 */
#pragma once

#include "app/qt/qtabstractsslcertificateskeeper.h"
#include "qt/db/network/qtsslcertificatessqltable.h"

// Trusted certificates with their flags, read from "sslCertificates" once and
// written through on every change.
class QtSslCertificatesKeeperInSql : public QtAbstractSslCertificatesKeeper
{
    Q_OBJECT
public:
    explicit QtSslCertificatesKeeperInSql(QSharedPointer<AbstractSqlDatabaseManager> database,
                                          QObject* parent = nullptr);

    bool hasCertificate(const QSslCertificate& cert) override;
    // Gives 0 for an unknown certificate as well as for one stored with flags 0; hasCertificate()
    // tells them apart.
    qulonglong certificateFlags(const QSslCertificate& cert) override;
    bool isTrustedFor(const QSslCertificate& cert, const QString& hostPort) override;

public slots:
    void saveCertificate(QSslCertificate cert, qulonglong flags) override;
    void removeCertificate(QSslCertificate cert) override;
    // Adds one host to the certificate's list, whereas saveCertificate() sets flags without naming
    // a host.
    void trustForHost(QSslCertificate cert, QString hostPort) override;

private:
    QtSslCertificatesSqlTable m_table;
    QHash<QSslCertificate, QtSslCertificatesSqlTable::Row> m_certs;
};
