#pragma once

#include <QObject>

class QTimer;

// The reloader's single-shot wait; tests replace it to run the pacing without sleeping.
class M3UReloadTimer : public QObject
{
    Q_OBJECT
public:
    explicit M3UReloadTimer(QObject* parent = nullptr);

    // Longer waits than a timer holds are cut to its limit.
    virtual void start(qint64 ms);
    virtual void stop();
    virtual bool isActive() const;

signals:
    void timeout();

private:
    QTimer* m_timer = nullptr;
};
