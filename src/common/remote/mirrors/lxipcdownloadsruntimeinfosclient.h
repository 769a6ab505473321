#pragma once

#include <QSharedPointer>

#include "mirrorsnapshotreceiver.h"
#include "qtabstractlxipcpart.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

// Keeps a user interface's run-time records equal to the engine's. It does
// not make the connection start an engine by itself. A snapshot half taken
// when the connection goes is dropped.
class LxIpcDownloadsRunTimeInfosClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsRunTimeInfosClient(QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsRunTimeInfos"); }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    void takeSnapshot(const QVariantHash& hash);
    void refuseBatch(const QVariantHash& hash, const QString& why);

    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_keeper;
    MirrorSnapshotReceiver m_snapshot;
};
