#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>
#include <functional>

class AbstractDownloadsInfosChanger;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsScheduleRecordsKeeper;

// Opens and closes the schedule windows: an open window gives the download
// and its descendants the auto-start-allowed bit (0x4), a closing one takes
// it away and stops those that run. The start itself is the automatic
// start's. Network thread.
class AbstractDownloadsScheduler : public QObject
{
    Q_OBJECT
public:
    // The local date-time.
    using Clock = std::function<QDateTime()>;

    AbstractDownloadsScheduler(QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> records,
                               QSharedPointer<AbstractDownloadsInfosChanger> infosChanger,
                               QSharedPointer<AbstractDownloadsManager> manager,
                               QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent = nullptr,
                               Clock clock = {});

    void setClock(Clock clock);
    QTimer& timer() { return m_timer; }

public slots:
    void onRecordsReseted();
    void onRecordAdded(qlonglong id);
    void onRecordChanged(qlonglong id);
    void onRecordRemoved(qlonglong id);
    void onDownloadsAdded(QList<qint64> ids);
    void onInfosRemoved(QList<qint64> ids);
    void applyToAll();

private:
    QDateTime now() const;
    void apply(qint64 id);
    void setWindowOpen(qint64 id, bool open);
    void applyWindowState(qint64 id, bool open);

    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_records;
    QSharedPointer<AbstractDownloadsInfosChanger> m_infosChanger;
    QSharedPointer<AbstractDownloadsManager> m_manager;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QHash<qint64, bool> m_lastStates;
    QTimer m_timer;
    Clock m_clock;
};
