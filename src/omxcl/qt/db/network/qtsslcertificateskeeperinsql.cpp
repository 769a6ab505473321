/*
 * Holds certificates with their flags and the hosts they were accepted for, and answers from
 * memory. Bit 0 of the flags marks trust, but it counts only together with a listed host. Changes
 * go to the map first and then, as a whole row, to the table.
 */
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
    int hostless = 0;
    // Bit 0 set with an empty host list: isTrustedFor() refuses such a certificate for every host.
    for (const auto& row : std::as_const(m_certs))
        if ((row.flags & 1) && row.hosts.isEmpty())
            ++hostless;
    if (hostless > 0)
        OMX_LOG_DEFAULT << "[QtSslCertificatesKeeperInSql]: " << hostless
                        << " trusted certificate(s) stored without a host trust no host until accepted again";
}

bool QtSslCertificatesKeeperInSql::hasCertificate(const QSslCertificate& cert)
{
    return m_certs.contains(cert);
}

qulonglong QtSslCertificatesKeeperInSql::certificateFlags(const QSslCertificate& cert)
{
    const auto it = m_certs.constFind(cert);
    return it == m_certs.cend() ? 0 : it->flags;
}

bool QtSslCertificatesKeeperInSql::isTrustedFor(const QSslCertificate& cert, const QString& hostPort)
{
    const auto it = m_certs.constFind(cert);
    // The host is compared as exact text, so "a:443" does not cover "a:8443".
    return it != m_certs.cend() && (it->flags & 1) && !hostPort.isEmpty() && it->hosts.contains(hostPort);
}

void QtSslCertificatesKeeperInSql::saveCertificate(QSslCertificate cert, qulonglong flags)
{
    if (cert.isNull())
        return;
    // Creates a row without hosts if the certificate is new; otherwise the hosts already listed
    // stay and only the flags are replaced.
    auto& row = m_certs[cert];
    row.flags = flags;
    m_table.save(cert, row);
}

void QtSslCertificatesKeeperInSql::trustForHost(QSslCertificate cert, QString hostPort)
{
    if (cert.isNull() || hostPort.isEmpty())
        return;
    auto& row = m_certs[cert];
    // Sets bit 0 and keeps the others: flags 4 become 5.
    row.flags |= 1;
    if (!row.hosts.contains(hostPort))
        row.hosts.append(hostPort);
    m_table.save(cert, row);
}

void QtSslCertificatesKeeperInSql::removeCertificate(QSslCertificate cert)
{
    if (!m_certs.remove(cert))
        return;
    m_table.remove(cert);
}
