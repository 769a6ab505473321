/*
 * Reads the table into a map from content type to folder. A failed select gives an empty map,
 * which callers cannot tell from an empty table.
 */
#include "folderbycontenttypeprovider.h"

// foldersByContentType() looks values up by these exact names.
QList<AppDbProviderColumn> FolderByContentTypeProvider::columns()
{
    return {{QStringLiteral("ContentType"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("Folder"), QStringLiteral("TEXT"), false}};
}

QMap<qint32, QByteArray> FolderByContentTypeProvider::foldersByContentType()
{
    QMap<qint32, QByteArray> folders;
    AppDbSelectResult result = selectAll();
    if (!result.ok)
        return folders;
    while (result.query.next())
        folders.insert(result.value(QStringLiteral("ContentType")).toInt(),
                       result.value(QStringLiteral("Folder")).toString().toUtf8());
    return folders;
}
