#pragma once

#include <QObject>

// Network state of the machine that the engine holds downloads back for; the
// getter is safe from any thread.
class QtAbstractNetworkStatus : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractNetworkStatus(QObject* parent = nullptr);

    virtual bool isRoaming() const = 0;

signals:
    void changed();
};
