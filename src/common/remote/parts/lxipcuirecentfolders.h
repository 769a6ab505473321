#pragma once

#include <QSharedPointer>
#include <QStringList>

#include "qtabstractlxipcpart.h"
#include "settings/abstractuirecentfolders.h"

// Keeps the recent folders equal on both ends ("recentFolders"). The master
// (engine) end sends its list on every connect; the other end is ready once
// it has one. A list equal to the last one sent or received is not sent.
class LxIpcUiRecentFolders : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcUiRecentFolders(bool master, QSharedPointer<AbstractUiRecentFolders> folders, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
    void onListChanged();

private:
    void sendList();

    const bool m_master;
    QSharedPointer<AbstractUiRecentFolders> m_folders;
    QStringList m_lastKnown;
};
