/*
 * Declares the part that stands between a peer and the file hash engine: processLx takes requests
 * in and onFinished sends results out.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AbstractUiDownloadFileCryptographicHash;

// The engine end of "uiDownloadsFilesHash": hashes one file of a download.
class LxIpcUiDownloadFileCryptographicHashServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiDownloadsFilesHash"); }

    explicit LxIpcUiDownloadFileCryptographicHashServer(QSharedPointer<AbstractUiDownloadFileCryptographicHash> engine, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onFinished(qint64 downloadId, int fileIndex, QString hash, AbstractError error);

private:
    // Gives just the two keys that outgoing messages start from; the caller inserts its own
    // fields.
    QVariantHash message(const QString& reason) const
    {
        return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}};
    }

    // Shared ownership keeps the engine alive for as long as this part exists.
    QSharedPointer<AbstractUiDownloadFileCryptographicHash> m_engine;
};
