#pragma once

#include <QObject>

// Something that keeps a process without user interface alive.
class QtAppAutoShutdownPreventObject : public QObject
{
    Q_OBJECT
public:
    explicit QtAppAutoShutdownPreventObject(QObject* parent = nullptr);

    virtual bool preventsAutoShutdown() const = 0;

signals:
    // The answer of preventsAutoShutdown() may have changed.
    void stateChanged();
};
