/*
 * Declares the part that stands between one peer connection and the engine's file operations.
 * Public slots take what comes from the connection, private slots take the engine's signals, and
 * message() starts each outgoing event.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AbstractUiFilesOps;

// The engine end of "uiFilesOps": the user's decisions while files are removed, and path-exists checks.
class LxIpcUiFilesOpsServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiFilesOps"); }

    explicit LxIpcUiFilesOpsServer(QSharedPointer<AbstractUiFilesOps> engine, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;
private slots:
    void onGotErrorRemovingFile(qint64 taskId, QString path);
    void onExtraneousFilesDetected(qint64 taskId, QString path);
    void onRemovingFilesChanged();
    void onPathExistsResult(QString path, bool exists);

private:
    // Gives the two keys each event of this part begins with; the slots then add their own fields
    // to the returned copy.
    QVariantHash message(const QString& reason) const
    {
        return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}};
    }

    // Shared ownership keeps the engine object alive for as long as this part may call it.
    QSharedPointer<AbstractUiFilesOps> m_engine;
};
