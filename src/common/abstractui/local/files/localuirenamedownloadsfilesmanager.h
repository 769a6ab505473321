#pragma once

#include "files/abstractuirenamedownloadsfilesmanager.h"

#include <QSharedPointer>

class AbstractDownloadsRenameFilesManager;

// Renames a download's file through the engine of this process. A name that
// is no plain name of one path component is refused here with GenericError 7
// before anything moves. Main thread; the engine object re-posts calls.
class LocalUiRenameDownloadsFilesManager : public AbstractUiRenameDownloadsFilesManager
{
    Q_OBJECT

public:
    explicit LocalUiRenameDownloadsFilesManager(QSharedPointer<AbstractDownloadsRenameFilesManager> renamer,
                                                QObject* parent = nullptr);
    ~LocalUiRenameDownloadsFilesManager() override;

    void renameFile(qlonglong downloadId, int fileIndex, QString newName) override;

private slots:
    void onFinished(qint64 downloadId, AbstractError error);

private:
    QSharedPointer<AbstractDownloadsRenameFilesManager> m_renamer;
};
