#pragma once

#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"

#include <QHash>
#include <QObject>

// The credentials the user gave.
class QtAbstractNetworkPasswordsKeeper : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractNetworkPasswordsKeeper(QObject* parent = nullptr);
    ~QtAbstractNetworkPasswordsKeeper() override;

    // With anyRealm, the first record of the same proxy flag and URL whatever
    // its realm; an empty record when there is none.
    virtual QtNetworkAuthRecord auth(const QtNetworkAuthScope& scope, bool anyRealm) = 0;
    virtual QHash<QtNetworkAuthScope, QtNetworkAuthRecord> allAuths() = 0;

public slots:
    // Empty records and records equal to the held one are ignored without a
    // signal; only remembered records are stored persistently.
    virtual void save(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember) = 0;
    // Forgets the record of exactly this scope, remembered ones in storage too;
    // the next request for it asks again.
    virtual void remove(QtNetworkAuthScope scope) = 0;

signals:
    void authChanged(QtNetworkAuthScope scope);
};
