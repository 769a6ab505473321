#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>
#include <atomic>

class AbstractNewDownloadsRequestsKeeper;
class AbstractUiNewDownloadsRequest;

// The queue of incoming new-downloads requests as the user interface takes
// them, and the requests it makes itself from a typed or pasted URL. Request
// ids come from a counter shared with whoever else makes requests.
class AbstractUiNewDownloadsRequests : public QObject
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    AbstractUiNewDownloadsRequests(QSharedPointer<AbstractNewDownloadsRequestsKeeper> keeper,
                                   QSharedPointer<IdCounter> idCounter, QObject* parent = nullptr);
    ~AbstractUiNewDownloadsRequests() override;

    Q_INVOKABLE bool hasRequests() const;
    // New objects without a parent; the caller owns them. An empty queue
    // gives an empty request (id 0, no downloads).
    Q_INVOKABLE AbstractUiNewDownloadsRequest* nextRequest();
    // One selected download of the URL; an empty uid leaves the module to the engine.
    Q_INVOKABLE AbstractUiNewDownloadsRequest* createRequest(QUrl url, QString forceModuleUid);

signals:
    void newRequest();

private:
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> m_keeper;
    QSharedPointer<IdCounter> m_idCounter;
};
