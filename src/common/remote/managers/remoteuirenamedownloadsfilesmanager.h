#pragma once

#include <QVariantHash>

#include "files/abstractuirenamedownloadsfilesmanager.h"

// Renames one file of a download on an engine in another process.
class RemoteUiRenameDownloadsFilesManager : public AbstractUiRenameDownloadsFilesManager
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiRenameDownloadsFilesManager"); }

    explicit RemoteUiRenameDownloadsFilesManager(QObject* parent = nullptr);

public slots:
    void renameFile(qlonglong downloadId, int fileIndex, QString newName) override;
    void processResponse(const QVariantHash& hash);

signals:
    void sendRequest(QVariantHash hash);
};
