#pragma once

#include <QObject>

// Battery state of the machine; the getters are safe from any thread.
class QtAbstractBatteryInfo : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractBatteryInfo(QObject* parent = nullptr);

    virtual bool hasBattery() const = 0;
    virtual bool isCharging() const = 0;
    virtual bool isACLineActive() const = 0;
    // Charge from 0.0 to 1.0.
    virtual float level() const = 0;

signals:
    void changed();
};
