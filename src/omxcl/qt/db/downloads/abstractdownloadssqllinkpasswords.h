#pragma once

#include <QString>

class QSqlDatabase;

// Rows of "downloads" written before a link's password left its URL hold it in their
// "url" column; this moves each into the row's "customData", enciphered, as the
// record's stored form keeps it now. One transaction with SQLite's secure delete on,
// so that no page of the file keeps the clear text; a failure leaves every row as it was.
class AbstractDownloadsSqlLinkPasswords
{
public:
    AbstractDownloadsSqlLinkPasswords() = delete;

    // The rows moved; -1 when the move failed. A database without the table has none.
    static int moveOutOfUrls(QSqlDatabase& db);
    // The same in a database file of its own (a backup copy), on a connection made for it.
    static int moveOutOfUrlsInFile(const QString& path);
};
