#pragma once

#include <QSharedPointer>

#include "mirrorsnapshotreceiver.h"
#include "qtabstractlxipcpart.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

// Keeps a user interface's persistent records equal to the engine's: asks
// for the snapshot on every connect and applies each event after it. Not
// ready from a disconnect until the next snapshot; the old records stay,
// unless the snapshot was half taken: then the mirror is emptied.
class LxIpcDownloadsInfosClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsInfosClient(QSharedPointer<AbstractDownloadsInfosKeeper> keeper, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsInfos"); }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    void takeSnapshot(const QVariantHash& hash);
    void refuseBatch(const QVariantHash& hash, const QString& why);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_keeper;
    MirrorSnapshotReceiver m_snapshot;
};
