/*
 * Declares the sending half of the run-time records mirror. It answers requests through processLx
 * and follows the keeper's signals through its private slots.
 */
#pragma once

#include <QSharedPointer>

#include "mirrorsnapshotsender.h"
#include "qtabstractlxipcpart.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

// Serves the engine's run-time download records ("downloadsRunTimeInfos").
class LxIpcDownloadsRunTimeInfosServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsRunTimeInfosServer(QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsRunTimeInfos"); }

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onInfosReseted();
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);

private:
    // Sends records as events, leaving out ids the keeper no longer holds.
    void sendInfos(const QString& reason, const QList<qint64>& ids);
    void sendSnapshot(const QString& reason);

    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_keeper;
    // Created with this object as its parent, so Qt deletes it and no code here has to.
    MirrorSnapshotSender* m_snapshots;
};
