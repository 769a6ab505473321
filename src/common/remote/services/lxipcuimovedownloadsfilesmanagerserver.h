/*
 * Declares the part that lets a peer steer file moves made by the engine. Commands come in through
 * processLx, and the private slots, driven by engine signals, send the results.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AbstractUiMoveDownloadsFilesManager;

// The engine end of "uiMoveDownloadsFilesManager": moves of downloads' files, and the list of failed moves on every connect.
class LxIpcUiMoveDownloadsFilesManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiMoveDownloadsFilesManager"); }

    explicit LxIpcUiMoveDownloadsFilesManagerServer(QSharedPointer<AbstractUiMoveDownloadsFilesManager> engine, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
private slots:
    void onMoveFinished(qint64 downloadId, AbstractError error);
    void onPendingDownloadsIdsWithFailedMoveChanged();

private:
    // The common start of both events; without "name" and "reason" they could not be told from
    // other messages.
    QVariantHash message(const QString& reason) const
    {
        return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}};
    }

    // Held as a shared pointer so that the engine object outlives the signal connections and calls
    // made from here.
    QSharedPointer<AbstractUiMoveDownloadsFilesManager> m_engine;
};
