#pragma once

#include "app/qt/qtabstractknownsslhostskeeper.h"
#include "qt/db/network/qtknownsslhostssqltable.h"

// The accepted key of each host and port, read from "sslKnownHosts" once and
// written through on every change.
class QtKnownSslHostsKeeperInSql : public QtAbstractKnownSslHostsKeeper
{
    Q_OBJECT
public:
    explicit QtKnownSslHostsKeeperInSql(QSharedPointer<AbstractSqlDatabaseManager> database,
                                        QObject* parent = nullptr);

    bool isKnownHost(const QtSslHost& host) override;

public slots:
    void addHost(QtSslHost host) override;
    void removeHost(QtSslHost host) override;

private:
    QtKnownSslHostsSqlTable m_table;
    QHash<QtHostAndPort, QtSslHostPublicKey> m_hosts;
};
