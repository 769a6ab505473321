#pragma once

#include <QObject>

// A check of being online that does not trust the system's report: the
// start-up code implements it with a test download.
class QtNetworkOnlineStateForcedChecker : public QObject
{
    Q_OBJECT
public:
    explicit QtNetworkOnlineStateForcedChecker(QObject* parent = nullptr);

    // Whether the last check failed only on an HTTP error answer (so the network answered).
    virtual bool lastFailureWasHttpError() const = 0;

public slots:
    virtual void check() = 0;

signals:
    // 1 online, 0 offline, -1 when no check was possible.
    void result(int isOnline);
};
