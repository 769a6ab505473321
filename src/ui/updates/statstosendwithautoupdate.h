#pragma once

#include <QObject>
#include <QString>
#include <atomic>

// The statistics sent with an update check. For now it counts the submitted
// requests and adds nothing to the query; the updates module fills it in.
class StatsToSendWithAutoUpdate : public QObject
{
    Q_OBJECT
public:
    explicit StatsToSendWithAutoUpdate(QObject* parent = nullptr);

    // The statistics as query text (no leading "?"), computed in this
    // object's thread: a blocking call from any other thread.
    QString buildHttpGetParameters();

    int submittedRequests() const { return m_submittedRequests; }

public slots:
    virtual void requestSubmitted();

protected:
    virtual QString computeHttpGetParameters();

private:
    std::atomic<int> m_submittedRequests{0};
};
