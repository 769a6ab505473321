#pragma once

#include <QSharedPointer>

#include "mirrorsnapshotsender.h"
#include "qtabstractlxipcpart.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

// Serves the engine's persistent download records ("downloadsInfos"): the
// snapshot on request and every change as the records' current forms.
class LxIpcDownloadsInfosServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsInfosServer(QSharedPointer<AbstractDownloadsInfosKeeper> keeper, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsInfos"); }

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onInfosReseted();
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);

private:
    void sendInfos(const QString& reason, const QList<qint64>& ids);
    void sendSnapshot(const QString& reason);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_keeper;
    MirrorSnapshotSender* m_snapshots;
};
