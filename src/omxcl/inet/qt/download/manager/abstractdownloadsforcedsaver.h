#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <functional>

class AbstractDownload;
class AbstractDownloadsSerializer;
class QTimer;

// Brings the write of urgent records forward: what was marked within one
// second is written in one call at the next tick. The end of a run or of a
// files operation is written within the same turn of the event loop, all
// such ends of the turn in one transaction; the start of a files operation
// is written before the operation begins, with the ends still waiting, and
// with the other starts of the turn when the operation begins from the event
// loop (AbstractDownload::filesOperationStartsLater); such an operation begins
// once that write is in the store, and the event loop goes on meanwhile.
// A download that becomes finished is written within the turn as such an end
// is: one that seeds on ends no run, and its row would say finished only at
// the next periodic save.
class AbstractDownloadsForcedSaver : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsForcedSaver(QSharedPointer<AbstractDownloadsSerializer> serializer, QObject* parent = nullptr);
    ~AbstractDownloadsForcedSaver() override;

    void registerDownload(AbstractDownload* dld, bool doRegister);

    // Ticks only while records are marked. Tests tick it by hand, through
    // its timeout(): it then never starts on its own.
    QTimer* timer() const { return m_timer; }
    void setTicksByHand(bool byHand);
    QSet<qint64> forcedIds() const { return m_forcedIds; }
    // Ends of runs and files operations not written yet.
    QSet<qint64> urgentIds() const { return m_urgentIds; }

public slots:
    void scheduleForcedSave(qint64 id);
    void saveAllForced();
    void saveUrgent();

protected slots:
    void onDownloadChanged(AbstractDownload* download, bool criticalChange);
    // The end of a run or of a files operation.
    void onDownloadStepEnded(AbstractDownload* download, bool ongoing);
    void onDownloadFilesOperations(AbstractDownload* download, bool performing);
    void onDownloadsRemoved(QList<qint64> ids);

private:
    struct AfterStored
    {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    void holdUntilStored(QObject* context, std::function<void()> action);
    void writeAtOnce(AbstractDownload* download);
    void writeWithinTurn(AbstractDownload* download);
    void mark(qint64 id);
    QSharedPointer<AbstractDownloadsSerializer> m_serializer;
    QSet<qint64> m_forcedIds;
    QSet<qint64> m_urgentIds;
    // Live downloads seen finished: each is written at once when it becomes
    // so, not at each later change (a seeding torrent's counts).
    QSet<qint64> m_seenFinished;
    // Files operations waiting for the urgent write they were announced with.
    QList<AfterStored> m_afterUrgent;
    bool m_urgentWritePosted = false;
    bool m_ticksByHand = false;
    QTimer* m_timer = nullptr;
};
