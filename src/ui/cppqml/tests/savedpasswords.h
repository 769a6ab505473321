/*
 * Gives a test its own database with a password table on it, and lists the stored rows as text.
 */
#pragma once

#include <QSharedPointer>
#include <QStringList>

#include "qt/db/blowfishcipher.h"
#include "apprcpasswordssqltable.h"
#include "testdatabase.h"

// The saved-passwords table over a fresh SQLite file; stored() as "id:password".
struct SavedPasswords
{
    // Must stay before table: members are initialised in this order, and the table's initialiser
    // already calls database.db().
    TestDatabase database;
    QSharedPointer<AppRcPasswordsSqlTable> table = QSharedPointer<AppRcPasswordsSqlTable>::create(
        database.db(), QSharedPointer<BlowfishCipher>::create(QByteArray("saved-passwords-key")));
    QStringList stored() const
    {
        QStringList rows;
        const auto all = table->readAll();
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            rows << it.key() + ":" + it.value();
        return rows;
    }
};
