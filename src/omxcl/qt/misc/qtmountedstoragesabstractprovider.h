/*
 * Interface through which a consumer asks for the mounted volumes, registers further paths and
 * learns by signal that the list changed.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QStorageInfo>

// Which volumes are mounted now.
class QtMountedStoragesAbstractProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setMode(int mode) = 0;
    virtual QList<QStorageInfo> mountedVolumes() = 0;
    virtual void addStorageOfPath(QString path) = 0;

signals:
    void mountedVolumesChanged();

public slots:
    virtual void refresh() = 0;
};
