#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <functional>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsTracker;
class AppMiscData;

// Asks the user for a review once three finished top-level downloads exist,
// unless declined for good or asked less than three days ago.
class AbstractUiAppReview : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    AbstractUiAppReview(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                        QSharedPointer<AbstractDownloadsTracker> downloadsTracker, QSharedPointer<AppMiscData> miscData,
                        QObject* parent = nullptr);
    ~AbstractUiAppReview() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void requestReview();

public slots:
    void reviewResult(bool isRejected, bool remindLater);

private slots:
    void onDownloadsAdded(QList<qint64> ids);

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    QSharedPointer<AppMiscData> m_miscData;
    Clock m_clock;
    bool m_requested = false;
};
