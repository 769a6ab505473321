/*
 * Finds rows whose URL may hold a password, works out their new URL and custom data in memory,
 * then writes them all in one transaction. The file variant opens a connection of its own and runs
 * the same steps on it. Both return the count of rewritten rows, 0 when there is nothing to do and
 * -1 on failure.
 */
#include "qt/db/downloads/abstractdownloadssqllinkpasswords.h"

#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>

namespace {

struct LinkPasswordRow
{
    qint64 id = 0;
    QString url;
    QByteArray customData;
};

bool execPragma(QSqlDatabase& db, const char* text)
{
    QSqlQuery pragma(db);
    return pragma.exec(QString::fromLatin1(text));
}

} // namespace

int AbstractDownloadsSqlLinkPasswords::moveOutOfUrls(QSqlDatabase& db)
{
    if (!db.tables().contains(QStringLiteral("downloads")))
        return 0;
    // Collected in full first, so the select is finished before the updates begin.
    QList<LinkPasswordRow> rows;
    {
        // A password stands before an "@": the other rows are not read.
        QSqlQuery find(db);
        // Only a coarse filter: an "@" in a path or query matches too, and moveOutOfUrl decides.
        // If three rows match and one holds a password, the result is 1.
        if (!find.exec(QStringLiteral("SELECT id, url, customData FROM downloads WHERE url LIKE '%@%'")))
            return -1;
        while (find.next()) {
            AbstractDownloadSourceInfo source;
            source.url = QtCompactUrl::fromTolerantText(find.value(1).toString());
            const QByteArray blob = find.value(2).toByteArray();
            AbstractDownloadSourceRarelySetInfo rare;
            rare.customData = SqlStreamBlobValues::toHash(blob);
            // Custom data that does not read back would be lost by the rewrite: the row stays.
            if (!blob.isEmpty() && rare.customData.isEmpty())
                continue;
            source.rarelySet = rare;
            if (AbstractDownloadLinkPassword::moveOutOfUrl(source))
                rows.append({find.value(0).toLongLong(), source.url.toString(QUrl::FullyEncoded),
                             SqlStreamBlobValues::fromHash(source.rarelySet->customData)});
        }
    }
    if (rows.isEmpty())
        return 0;
    // On for this connection while the old cells go: SQLite zeroes what it frees.
    if (!execPragma(db, "PRAGMA secure_delete = ON"))
        return -1;
    bool ok = db.transaction();
    for (const LinkPasswordRow& row : std::as_const(rows)) {
        if (!ok)
            break;
        QSqlQuery update(db);
        ok = update.prepare(QStringLiteral("UPDATE downloads SET url = :url, customData = :customData WHERE id = :id"));
        update.bindValue(QStringLiteral(":url"), row.url);
        update.bindValue(QStringLiteral(":customData"), row.customData);
        update.bindValue(QStringLiteral(":id"), row.id);
        // The first failed prepare or exec ends the loop, and the rollback below undoes the rows
        // already updated.
        ok = ok && update.exec();
    }
    ok = ok && db.commit();
    if (!ok)
        db.rollback();
    execPragma(db, "PRAGMA secure_delete = OFF");
    return ok ? int(rows.size()) : -1;
}

int AbstractDownloadsSqlLinkPasswords::moveOutOfUrlsInFile(const QString& path)
{
    // Opening a missing file would make one.
    if (!QFileInfo(path).isFile())
        return 0;
    // Qt keeps connections in a registry by name, and adding a name in use replaces the old one.
    // The atomic counter gives each call its own, "linkpasswords-0", then "linkpasswords-1", even
    // from several threads.
    static QAtomicInt connections;
    const QString name = QStringLiteral("linkpasswords-%1").arg(connections.fetchAndAddRelaxed(1));
    int moved = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            moved = moveOutOfUrls(db);
        db.close();
    }
    // Must come after the block above: Qt wants no QSqlDatabase object for the connection alive
    // when it is removed.
    QSqlDatabase::removeDatabase(name);
    return moved;
}
