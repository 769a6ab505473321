#pragma once

#include <QSharedPointer>
#include <atomic>

#include "app/qt/qtabstractmodule.h"

class AbstractNewDownloadsRequestsKeeper;

// What both sides of the user interface share for incoming downloads: the
// source of request ids (the application's shared counter, so job ids and
// JSON request ids never meet) and the queue of requests waiting for the user.
class IncomingDownloadsModule : public QtAbstractModule
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    explicit IncomingDownloadsModule(QSharedPointer<IdCounter> idCounter, QObject* parent = nullptr);
    ~IncomingDownloadsModule() override;

    void initialize(bool init) override;

    QSharedPointer<IdCounter> requestIdSource() const { return m_requestIdSource; }
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> requestsKeeper() const { return m_requestsKeeper; }

private:
    QSharedPointer<IdCounter> m_idCounter;
    QSharedPointer<IdCounter> m_requestIdSource;
    QSharedPointer<AbstractNewDownloadsRequestsKeeper> m_requestsKeeper;
};
