/*
 * Declares a part with one request and one event: processLx hands the rename to the engine, and
 * onFinished sends the result.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AbstractUiRenameDownloadsFilesManager;

// The engine end of "uiRenameDownloadsFilesManager": renames one file of a download.
class LxIpcUiRenameDownloadsFilesManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiRenameDownloadsFilesManager"); }

    explicit LxIpcUiRenameDownloadsFilesManagerServer(QSharedPointer<AbstractUiRenameDownloadsFilesManager> engine, QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onFinished(qint64 downloadId, AbstractError error);

private:
    // Static name() supplies the "name" key here, so the text exists in one place.
    QVariantHash message(const QString& reason) const
    {
        return {{QStringLiteral("name"), name()}, {QStringLiteral("reason"), reason}};
    }

    // Shared with whoever created the part; the engine object stays alive while the part does.
    QSharedPointer<AbstractUiRenameDownloadsFilesManager> m_engine;
};
