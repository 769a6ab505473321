#pragma once

#include <QList>
#include <QString>

class DBProvider;

struct FolderHistoryItem
{
    QString folder;
    // As stored.
    qint64 creationDate = 0;
};

// The previous version's history of chosen folders ("folders_history").
class FoldersHistoryProvider
{
public:
    explicit FoldersHistoryProvider(DBProvider* provider);
    virtual ~FoldersHistoryProvider() = default;

    QList<FolderHistoryItem> foldersHistory();

private:
    DBProvider* m_provider;
};
