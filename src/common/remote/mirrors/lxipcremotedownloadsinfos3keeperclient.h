#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"
#include "remotedownloadsinfos3keeper.h"

// Carries a remote converted-files keeper's requests to the engine
// ("downloadsInfos3") and its answers back. Requests made while not connected
// are dropped: nothing would answer them.
class LxIpcRemoteDownloadsInfos3KeeperClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcRemoteDownloadsInfos3KeeperClient(QSharedPointer<RemoteDownloadsInfos3Keeper> keeper,
                                                    QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsInfos3"); }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void onQueryRequested(qint64 id);
    void onUpdateRequested(qint64 id, AbstractDownloadPersistentInfo3 info, quint64 fields);
    void onRemoveRequested(QList<qint64> ids);

private:
    QSharedPointer<RemoteDownloadsInfos3Keeper> m_keeper;
};
