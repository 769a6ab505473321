#pragma once

#include "files/abstractuistoragesinfosmanager.h"

#include <QList>
#include <QObject>
#include <QString>

class AbstractUiStorageInfo;

// Questions about the machine's storages and paths. Each answer carries the
// path it answers, so several questions may be in flight. Holds no state.
class AbstractUiStoragesManager : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUiStoragesManager(QObject* parent = nullptr);
    ~AbstractUiStoragesManager() override;

    Q_INVOKABLE virtual int storagesCount() const = 0;
    // New and parentless (the caller owns it); null outside the count.
    Q_INVOKABLE virtual AbstractUiStorageInfo* storageInfo(int index) const = 0;
    virtual QList<AbstractUiStoragesInfosManager::Info> storagesInfos() const = 0;

public slots:
    virtual void queryBytesAvailable(QString path) = 0;
    virtual void queryIfHasWriteAccess(QString path) = 0;
    virtual void isValidAbsoluteFilePath(QString path) = 0;

signals:
    // available: -1 when it can't be known.
    void bytesAvailableResult(QString path, qint64 available);
    void storagesChanged();
    void hasWriteAccessResult(QString path, bool result);
    void isValidAbsoluteFilePathResult(QString path, bool result);
};
