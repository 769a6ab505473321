#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QObject>

class AbstractUiError;

// Moves all files of a download, and of its child downloads, into another
// folder, on the engine of this process or of another one. Holds no state.
class AbstractUiMoveDownloadsFilesManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<double> pendingDownloadsIdsWithFailedMove READ pendingDownloadsIdsWithFailedMove NOTIFY
                   pendingDownloadsIdsWithFailedMoveChanged)

public:
    explicit AbstractUiMoveDownloadsFilesManager(QObject* parent = nullptr);
    ~AbstractUiMoveDownloadsFilesManager() override;

    // Downloads whose move failed and can be retried.
    virtual QList<double> pendingDownloadsIdsWithFailedMove() const = 0;

public slots:
    virtual void moveFiles(qlonglong downloadId, QString newDstPath) = 0;
    virtual void abortMove(qlonglong downloadId) = 0;
    virtual void retryFailedMove(qlonglong downloadId) = 0;

public:
    // The QML signal with an error object alive only while it is delivered,
    // then the twin with the plain error.
    void emitMoveFinished(qlonglong downloadId, const AbstractError& error);

signals:
    void moveFinished(qlonglong downloadId, AbstractUiError* error);
    void moveFinished_nonQml(qlonglong downloadId, AbstractError error);
    void pendingDownloadsIdsWithFailedMoveChanged();
};
