/*
 * Gives tests direct access to a SQLite file, past the classes under test: one function turns its
 * rows into text, the other runs a statement on it.
 */
#include "databasedump.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

QString databaseDump(const QString& path)
{
    QString dump;
    {
        // The inner block ends the queries and the handle before removeDatabase(), which needs the
        // connection unused.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dump"));
        db.setDatabaseName(path);
        // Read-only also means that a missing file is not created but fails to open.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return QStringLiteral("unopenable");
        QSqlQuery tables(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), db);
        QStringList names;
        while (tables.next())
            names << tables.value(0).toString();
        for (const QString& name : names) {
            // Sorted by the first column, so that insertion order does not show in the text.
            QSqlQuery rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(name), db);
            while (rows.next()) {
                dump += name;
                for (int i = 0; i < rows.record().count(); ++i)
                    dump += QLatin1Char('|') + rows.value(i).toString();
                dump += QLatin1Char('\n');
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dump"));
    return dump;
}

bool databaseExec(const QString& path, const QString& statement)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exec"));
        db.setDatabaseName(path);
        // The statement is not tried when the open fails; both cases return false.
        ok = db.open() && QSqlQuery(db).exec(statement);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("exec"));
    return ok;
}
