#pragma once

#include "files/abstractuimovedownloadsfilesmanager.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <functional>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsMoveFilesManager;
class AbstractDownloadsStoragesAvailableSpaceManager;

// Moves a download's files on the engine of this process after the checks the
// user interface owes it: a valid absolute folder and, on another storage,
// room for the files there. A move that finds no room stays pending so that
// the user can retry it. Main thread; calls from other threads are re-posted
// there, the pending moves sit behind a mutex that is never held while the
// engine is called or a signal goes out.
class LocalUiMoveDownloadsFilesManager : public AbstractUiMoveDownloadsFilesManager
{
    Q_OBJECT

public:
    LocalUiMoveDownloadsFilesManager(QSharedPointer<AbstractDownloadsMoveFilesManager> moveFilesManager,
                                     QSharedPointer<AbstractDownloadsStoragesAvailableSpaceManager> spaceManager,
                                     QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                     QObject* parent = nullptr);
    ~LocalUiMoveDownloadsFilesManager() override;

    // Each id once, ascending: the engine's failed moves and the moves here
    // that found no room; not those still waiting for the free-space answer.
    QList<double> pendingDownloadsIdsWithFailedMove() const override;

    void moveFiles(qlonglong downloadId, QString newDstPath) override;
    void abortMove(qlonglong downloadId) override;
    void retryFailedMove(qlonglong downloadId) override;

private slots:
    void onMoving(qlonglong downloadId, bool isMoving);
    void onRegistered(qlonglong downloadId, bool isRegistered);
    void onBytesAvailableResult(QString path, qint64 available);

private:
    struct PendingMove
    {
        QString path;
        // Code 0: waiting for the free-space answer; else the room check failed.
        AbstractError error;
    };

    bool postedToOwnThread(std::function<void()> call);
    // Runs change, then signals a change of the failed list if it had one.
    void changingFailedList(const std::function<void()>& change);
    // The download and all its descendants, as their records count them.
    qint64 roomNeeded(qint64 downloadId) const;
    bool takePendingMove(qint64 downloadId, PendingMove* taken);
    void moveInEngine(qint64 downloadId, const QString& path);

    QSharedPointer<AbstractDownloadsMoveFilesManager> m_moveFilesManager;
    QSharedPointer<AbstractDownloadsStoragesAvailableSpaceManager> m_spaceManager;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    mutable QMutex m_mutex;
    QHash<qint64, PendingMove> m_pendingMoves;
    // Moves handed to the engine that have not run as a file task yet; one
    // that ends without (a download with no files on disk) is answered when
    // the engine lets it go. Own thread only.
    QSet<qint64> m_movesWithoutTaskYet;
};
