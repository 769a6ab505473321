#pragma once

#include "inet/qt/download/manager/abstractdownloadruntimeinfo.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsRunTimeInfosKeeper;

// One download's run-time record and a signal when it may have changed.
class AbstractDownloadRunTimeInfoManager : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadRunTimeInfoManager(qint64 id, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> keeper,
                                       QObject* parent = nullptr);
    ~AbstractDownloadRunTimeInfoManager() override;

    qint64 id() const { return m_id; }
    // A default record when the keeper has none.
    AbstractDownloadRunTimeInfo info() const;

signals:
    void infoChanged();

protected slots:
    void onInfosReseted();
    void onInfosAdded(QList<qint64> ids);
    void onInfosChanged(QList<qint64> ids);
    void onInfosRemoved(QList<qint64> ids);

private:
    void emitIfMine(const QList<qint64>& ids);

    qint64 m_id;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_keeper;
};
