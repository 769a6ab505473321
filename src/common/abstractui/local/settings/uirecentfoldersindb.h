#pragma once

#include "settings/uirecentfoldersinmemory.h"

#include <QSharedPointer>

class AppMiscData;

// The recent folders kept in the misc data under "recentFolders": read once
// here, written after every change.
class UiRecentFoldersInDb : public UiRecentFoldersInMemory
{
    Q_OBJECT
public:
    explicit UiRecentFoldersInDb(QSharedPointer<AppMiscData> miscData, QObject* parent = nullptr);
    ~UiRecentFoldersInDb() override;

private slots:
    void onRecentFoldersChanged();

private:
    QSharedPointer<AppMiscData> m_miscData;
};
