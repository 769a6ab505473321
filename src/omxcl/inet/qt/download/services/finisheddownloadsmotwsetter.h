#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <atomic>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
class QtDownloadOriginMark;
class QtFileOpsThreadsManager;
struct AbstractDownloadPersistentInfo;

// Marks every complete file of a finished download as fetched from the
// internet (its address and the page it came from), on the file thread of the
// download's storage. Lives in the engine thread; setEnabled from any thread.
class FinishedDownloadsMotwSetter : public QObject
{
    Q_OBJECT
public:
    FinishedDownloadsMotwSetter(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                QSharedPointer<AbstractDownloadsTracker> tracker,
                                QSharedPointer<QtFileOpsThreadsManager> fileThreads, QObject* parent = nullptr);
    ~FinishedDownloadsMotwSetter() override;

    void setEnabled(bool enabled);
    // For tests: the platform mark by default.
    void setOriginMark(QSharedPointer<QtDownloadOriginMark> mark);

    // The address and page to record, without user information; empty where
    // the record has none to give (the address only for a one-file download).
    static QString hostUrlText(const AbstractDownloadPersistentInfo& info);
    static QString referrerUrlText(const AbstractDownloadPersistentInfo& info);

private slots:
    void onDownloadsFinished(QList<qint64> ids);

private:
    void setMark(qint64 id);
    static bool writeZoneIdentifier(const QSharedPointer<QtDownloadOriginMark>& mark, const QString& path,
                                    const QString& host, const QString& referrer);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<QtFileOpsThreadsManager> m_fileThreads;
    QSharedPointer<QtDownloadOriginMark> m_mark;
    std::atomic<int> m_enabled{0};
};
