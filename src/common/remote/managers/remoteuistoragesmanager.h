#pragma once

#include <QVariantHash>

#include "files/abstractuistoragesmanager.h"

// The storages of an engine in another process: its last list, and its
// answers to path questions, matched by path.
class RemoteUiStoragesManager : public AbstractUiStoragesManager
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiStoragesManager"); }

    explicit RemoteUiStoragesManager(QObject* parent = nullptr);

    int storagesCount() const override { return int(m_infos.size()); }
    AbstractUiStorageInfo* storageInfo(int index) const override;
    QList<AbstractUiStoragesInfosManager::Info> storagesInfos() const override { return m_infos; }

public slots:
    void queryBytesAvailable(QString path) override;
    void queryIfHasWriteAccess(QString path) override;
    void isValidAbsoluteFilePath(QString path) override;
    void processResponse(const QVariantHash& hash);

signals:
    void sendRequest(QVariantHash hash);

private:
    void send(const QString& reason, const QString& path);

    QList<AbstractUiStoragesInfosManager::Info> m_infos;
};
