#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/manager/downloadsrecordspassbeside.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;

// The last non-zero error of every download that failed while the engine ran,
// kept after its record lost it, so that a report can still name it. Entries
// stay for the keeper's life. A reset's pass over every record runs on a
// thread of its own (nothing asks before a download fails), waited for by
// every query and failure after it. Network thread.
class DownloadsLastErrorsKeeper : public QObject
{
    Q_OBJECT

public:
    DownloadsLastErrorsKeeper(QSharedPointer<AbstractDownloadsTracker> tracker,
                              QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent = nullptr);
    ~DownloadsLastErrorsKeeper() override;

    // The empty error when none was seen.
    AbstractError lastError(qint64 id) const;

private slots:
    void onInfosReseted();
    void onDownloadsFailed(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QHash<qint64, AbstractError> m_lastErrors;
    // Last: destroyed first, it waits for a pass that fills the errors above.
    DownloadsRecordsPassBeside m_resetPass;
};
