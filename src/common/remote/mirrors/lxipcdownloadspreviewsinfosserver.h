#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"

// Serves the engine's previews records ("downloadsPreviewsInfos"); a first
// record of a download is a change too.
class LxIpcDownloadsPreviewsInfosServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsPreviewsInfosServer(QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> keeper, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsPreviewsInfos"); }

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onChanged(QList<qint64> ids);
    void onReseted();
    void onRemoved(QList<qint64> ids);

private:
    QVariantList snapshot() const;

    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_keeper;
};
