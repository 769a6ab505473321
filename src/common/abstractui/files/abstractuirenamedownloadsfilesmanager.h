/*
 * Declares the request to rename a file and the two signals that report its result. An
 * implementation does the work in renameFile and ends it with emitFinished, which raises both
 * signals.
 */
#pragma once

#include "app/qt/abstracterror.h"

#include <QObject>
#include <QString>

class AbstractUiError;

// Renames one file of a download. Holds no state.
class AbstractUiRenameDownloadsFilesManager : public QObject
{
    Q_OBJECT

public:
    explicit AbstractUiRenameDownloadsFilesManager(QObject* parent = nullptr);
    ~AbstractUiRenameDownloadsFilesManager() override;

public slots:
    virtual void renameFile(qlonglong downloadId, int fileIndex, QString newName) = 0;

public:
    // The result names the download but not the file index.
    void emitFinished(qlonglong downloadId, const AbstractError& error);

signals:
    void finished(qlonglong downloadId, AbstractUiError* error);
    void finished_nonQml(qlonglong downloadId, AbstractError error);
};
