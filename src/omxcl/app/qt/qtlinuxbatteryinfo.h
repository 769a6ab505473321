#pragma once

#include <QString>
#include <atomic>

#include "qtabstractbatteryinfo.h"

// Battery state from the kernel's power supply folders: a supply of type
// "Battery" gives the charge ("capacity") and whether it is charging
// ("status"), one of type "Mains" with "online" 1 is the AC line; batteries of
// scope "Device" belong to peripherals and are left out. Polled while
// a battery exists; a machine without one is looked at once.
class QtLinuxBatteryInfo : public QtAbstractBatteryInfo
{
    Q_OBJECT
public:
    static constexpr int defaultPollIntervalMs = 10000;

    explicit QtLinuxBatteryInfo(QObject* parent = nullptr);
    // The folder and the interval are for tests.
    QtLinuxBatteryInfo(const QString& powerSupplyRoot, int pollIntervalMs, QObject* parent = nullptr);

    bool hasBattery() const override { return m_hasBattery.load(); }
    bool isCharging() const override { return m_isCharging.load(); }
    bool isACLineActive() const override { return m_isACLineActive.load(); }
    float level() const override { return m_level.load(); }

private slots:
    void refresh();

private:
    const QString m_root;
    const int m_pollIntervalMs;
    std::atomic<bool> m_hasBattery{false};
    std::atomic<bool> m_isCharging{false};
    std::atomic<bool> m_isACLineActive{false};
    std::atomic<float> m_level{1.0f};
};
