#pragma once

#include <QByteArray>
#include <QMap>

#include "appdbprovider.h"

// The previous version's download folder per content type ("FolderByContentType").
class FolderByContentTypeProvider : public AppDbProviderBasicImpl<FolderByContentTypeProvider>
{
public:
    using AppDbProviderBasicImpl::AppDbProviderBasicImpl;
    static QString tableName() { return QStringLiteral("FolderByContentType"); }
    static QList<AppDbProviderColumn> columns();

    // Folders as UTF-8.
    QMap<qint32, QByteArray> foldersByContentType();
};
