#pragma once

#include <QHash>

#include "appdbprovider.h"

// The previous version's download folder per URL ("DefStgsByUrl").
class DefStgsByUrlProvider : public AppDbProviderBasicImpl<DefStgsByUrlProvider>
{
public:
    using AppDbProviderBasicImpl::AppDbProviderBasicImpl;
    static QString tableName() { return QStringLiteral("DefStgsByUrl"); }
    static QList<AppDbProviderColumn> columns();

    QHash<QString, QString> foldersByUrl();
};
