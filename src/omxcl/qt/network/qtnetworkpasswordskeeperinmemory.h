#pragma once

#include "app/qt/qtabstractnetworkpasswordskeeper.h"

// Credentials for the life of the process, until removed.
class QtNetworkPasswordsKeeperInMemory : public QtAbstractNetworkPasswordsKeeper
{
    Q_OBJECT
public:
    explicit QtNetworkPasswordsKeeperInMemory(QObject* parent = nullptr);

    QtNetworkAuthRecord auth(const QtNetworkAuthScope& scope, bool anyRealm) override;
    QHash<QtNetworkAuthScope, QtNetworkAuthRecord> allAuths() override;

public slots:
    void save(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember) override;
    // Where remembered records go beyond memory; nowhere here.
    virtual void saveRemembered(QtNetworkAuthScope scope, QtNetworkAuthRecord record);
    void remove(QtNetworkAuthScope scope) override;
    virtual void removeRemembered(QtNetworkAuthScope scope);

protected:
    QHash<QtNetworkAuthScope, QtNetworkAuthRecord> m_records;
};
