#pragma once

#include <QSharedPointer>
#include <QString>
#include <QTemporaryDir>

#include "appmiscdata.h"
#include "apprcpeeridentitykeeper.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "rctestpki.h"
#include "testdatabase.h"

// An identity keeper over a real misc-data table in a fresh SQLite file,
// with identities issued under a test authority on demand.
struct RcTestIdentityStore
{
    QTemporaryDir dir;
    TestDatabase database;
    RcTestPki pki{dir.path()};
    QSharedPointer<QtAppMiscDataCachedSqlTable> table =
        QSharedPointer<QtAppMiscDataCachedSqlTable>::create(database.db());
    QSharedPointer<AppMiscData> misc = QSharedPointer<AppMiscData>::create(table);
    QSharedPointer<AppRcPeerIdentityKeeper> keeper = QSharedPointer<AppRcPeerIdentityKeeper>::create(misc);
    bool caMade = false;

    // Issues an identity for the name (files named by base) and stores it.
    bool storeIdentity(const QString& name, const QString& base = QStringLiteral("id"))
    {
        if (!caMade)
            caMade = pki.makeCa();
        if (!caMade || !pki.issue(base, name))
            return false;
        keeper->setIdentity(RcTestPki::read(pki.certPath(base)), RcTestPki::read(pki.keyPath(base)));
        return keeper->id() == name;
    }
};
