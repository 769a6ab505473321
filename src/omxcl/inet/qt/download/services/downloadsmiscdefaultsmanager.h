#pragma once

#include "inet/qt/download/abstractdownload.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsScheduleRecordsKeeper;
class MiscDefaultsForNewDownloads;

// Gives each new top-level download the default schedule just before it is
// added, unless the caller withheld it for that download or gave it one of
// its own before the add. Network thread.
class DownloadsMiscDefaultsManager : public QObject
{
    Q_OBJECT
public:
    enum Thing { Schedule = 1 };
    Q_DECLARE_FLAGS(Things, Thing)

    DownloadsMiscDefaultsManager(QSharedPointer<MiscDefaultsForNewDownloads> defaults,
                                 QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> schedules,
                                 QObject* parent = nullptr);

public slots:
    // From any thread.
    void dontSetupDefaultsFor(qlonglong downloadId, DownloadsMiscDefaultsManager::Things things);
    void onBeforeAddDownloads(QList<QSharedPointer<AbstractDownload>> downloads);

private:
    QSharedPointer<MiscDefaultsForNewDownloads> m_defaults;
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_schedules;
    QHash<qint64, Things> m_withheld;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DownloadsMiscDefaultsManager::Things)
