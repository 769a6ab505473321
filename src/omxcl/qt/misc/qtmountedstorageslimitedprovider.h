#pragma once

#include "qt/misc/qtmountedstoragesabstractprovider.h"

#include <QMutex>
#include <QSet>

// Tracks only the storages whose roots were asked about (the system root first);
// any mode other than 1 lists every mounted volume instead.
class QtMountedStoragesLimitedProvider : public QtMountedStoragesAbstractProvider
{
public:
    explicit QtMountedStoragesLimitedProvider(QObject* parent = nullptr);

    void setMode(int mode) override;
    QList<QStorageInfo> mountedVolumes() override;
    void addStorageOfPath(QString path) override;
    void refresh() override;

private:
    QMutex m_mutex;
    int m_mode = 1;
    QSet<QString> m_roots;
    QList<QStorageInfo> m_volumes;
};
