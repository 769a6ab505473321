/*
 * Reads the table of download folders into a hash from URL to folder.
 */
#include "defstgsbyurlprovider.h"

QList<AppDbProviderColumn> DefStgsByUrlProvider::columns()
{
    return {{QStringLiteral("Url"), QStringLiteral("TEXT"), true},
            {QStringLiteral("DownloadFolder"), QStringLiteral("TEXT"), false}};
}

QHash<QString, QString> DefStgsByUrlProvider::foldersByUrl()
{
    QHash<QString, QString> folders;
    AppDbSelectResult result = selectAll();
    if (!result.ok)
        return folders;
    // SQLite lets a TEXT key be NULL in several rows; those share the empty key, and the last one
    // read wins.
    while (result.query.next())
        folders.insert(result.value(QStringLiteral("Url")).toString(),
                       result.value(QStringLiteral("DownloadFolder")).toString());
    return folders;
}
