#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"

// Serves the engine's converted-files records ("downloadsInfos3") by query:
// every answer of the keeper goes to every connection.
class LxIpcRemoteDownloadsInfos3KeeperServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcRemoteDownloadsInfos3KeeperServer(QSharedPointer<AbstractDownloadsInfos3Keeper> keeper, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsInfos3"); }

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onInfo(qint64 id, AbstractDownloadPersistentInfo3 info);
    void onUpdated(qint64 id);
    void onRemoved(QList<qint64> ids);

private:

    QSharedPointer<AbstractDownloadsInfos3Keeper> m_keeper;
};
