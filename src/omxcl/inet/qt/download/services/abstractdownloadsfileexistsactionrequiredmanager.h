#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadsettings.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <ctime>
#include <functional>

class AbstractDownloadsPack;
class QTimer;

// Collects the questions of live downloads about files that already exist,
// passes them on to the user interface, hands the answers back and answers
// rename by itself when nobody answered within the time limit. Engine
// thread; the two public slots may be called from any thread.
class AbstractDownloadsFileExistsActionRequiredManager : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        qint64 downloadId = 0;
        int fileIndex = 0;
        QStringList files;
        std::time_t askedAt = 0;
        bool answered = false;
    };
    using Clock = std::function<std::time_t()>;

    // A time limit of 0: no limit and no bookkeeping.
    AbstractDownloadsFileExistsActionRequiredManager(QSharedPointer<AbstractDownloadsPack> pack, int timeLimitSeconds,
                                                     QObject* parent = nullptr);
    ~AbstractDownloadsFileExistsActionRequiredManager() override;

    static constexpr int TickIntervalMs = 1000;

    // For tests: the time source of the limit.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QTimer* timer() const { return m_timer; }
    // The questions not answered yet, in arrival order; any thread.
    QList<Request> pendingRequests() const;

signals:
    void fileExistsActionRequired(qlonglong downloadId, int fileIndex, QStringList files);
    void fileExistsActionApplied(qlonglong downloadId, int fileIndex, AbstractDownloadFileExistsAction action,
                                 AbstractError error);

public slots:
    void fileExistsAction(qint64 downloadId, int fileIndex, AbstractDownloadFileExistsAction action);
    void abortAll();

private slots:
    void onDownloadsAdded(QList<qint64> ids);
    void onFileExistsActionRequired(int fileIndex, QStringList files);
    void onFileExistsActionApplied(int fileIndex, AbstractDownloadFileExistsAction action, AbstractError error);
    void onTimeout();

private:
    std::time_t now() const;

    QSharedPointer<AbstractDownloadsPack> m_pack;
    int m_timeLimit;
    QTimer* m_timer = nullptr;
    mutable QMutex m_mutex;
    QList<Request> m_requests;
    Clock m_clock;
};
