/*
 * Declares the receiving half of the previews mirror, which requests the records on connect and
 * writes answers and events into a shared keeper.
 */
#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"

// Keeps a user interface's previews records equal to the engine's.
class LxIpcDownloadsPreviewsInfosClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsPreviewsInfosClient(QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> keeper, QObject* parent = nullptr);

    // Kept equal to the server class's name(), as both halves put it in their messages.
    static QString name() { return QStringLiteral("downloadsPreviewsInfos"); }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> m_keeper;
};
