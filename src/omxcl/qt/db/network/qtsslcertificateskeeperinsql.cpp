#include "qt/db/network/qtsslcertificateskeeperinsql.h"

#include "qtapplogstream.h"

QtSslCertificatesKeeperInSql::QtSslCertificatesKeeperInSql(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                           QObject* parent)
    : QtAbstractSslCertificatesKeeper(parent), m_table(std::move(database))
{
    bool allValid = true;
    m_certs = m_table.readAll(&allValid);
    if (!allValid)
        OMX_LOG_DEFAULT << "[QtSslCertificatesKeeperInSql]: skipped stored rows that hold no PEM certificate";
}

bool QtSslCertificatesKeeperInSql::hasCertificate(const QSslCertificate& cert)
{
    return m_certs.contains(cert);
}

qulonglong QtSslCertificatesKeeperInSql::certificateFlags(const QSslCertificate& cert)
{
    return m_certs.value(cert, 0);
}

void QtSslCertificatesKeeperInSql::saveCertificate(QSslCertificate cert, qulonglong flags)
{
    if (cert.isNull())
        return;
    m_certs.insert(cert, flags);
    m_table.save(cert, flags);
}

void QtSslCertificatesKeeperInSql::removeCertificate(QSslCertificate cert)
{
    if (!m_certs.remove(cert))
        return;
    m_table.remove(cert);
}
