/*
 * Turns the kernel's power supply folders into four atomics that the getters read. The constructor
 * makes the first pass, and each pass that finds a battery arms a single-shot timer for the next,
 * so polling ends once none is found. A pass collects into locals, then publishes them and emits
 * changed() once if anything differs.
 */
#include "qtlinuxbatteryinfo.h"

#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

// A missing or unreadable file gives an empty string. The kernel ends values with a newline, which
// would defeat the comparisons below if it were not trimmed.
QString readValue(const QDir& supply, const char* name)
{
    QFile file(supply.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

QtLinuxBatteryInfo::QtLinuxBatteryInfo(QObject* parent)
    : QtLinuxBatteryInfo(QStringLiteral("/sys/class/power_supply"), defaultPollIntervalMs, parent)
{
}

QtLinuxBatteryInfo::QtLinuxBatteryInfo(const QString& powerSupplyRoot, int pollIntervalMs, QObject* parent)
    : QtAbstractBatteryInfo(parent), m_root(powerSupplyRoot), m_pollIntervalMs(pollIntervalMs)
{
    // Nobody can be connected yet, so the first state has to be read through the getters.
    refresh();
}

void QtLinuxBatteryInfo::refresh()
{
    const QDir root(m_root);
    if (!root.exists())
        return; // no power information at all: nothing to poll

    bool hasBattery = false;
    bool charging = false;
    bool acLine = false;
    int capacitySum = 0;
    int capacities = 0;
    const QStringList supplies = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : supplies) {
        const QDir supply(root.filePath(name));
        const QString type = readValue(supply, "type");
        if (type == QLatin1String("Battery")) {
            // Only an explicit 0 skips the battery; without a "present" file it counts as there.
            if (readValue(supply, "present") == QLatin1String("0"))
                continue; // an empty battery bay
            if (readValue(supply, "scope") == QLatin1String("Device"))
                continue; // a mouse's or headset's battery does not power the machine
            hasBattery = true;
            charging = charging || readValue(supply, "status") == QLatin1String("Charging");
            bool ok = false;
            // An unreadable capacity leaves the average alone, but the battery still counts as
            // present.
            const int capacity = readValue(supply, "capacity").toInt(&ok);
            if (ok && capacity >= 0 && capacity <= 100) {
                capacitySum += capacity;
                ++capacities;
            }
        } else if (type == QLatin1String("Mains")) {
            acLine = acLine || readValue(supply, "online") == QLatin1String("1");
        }
    }

    // Stays full when there is no battery or none gives a usable capacity.
    float level = 1.0f;
    if (hasBattery) {
        QTimer::singleShot(m_pollIntervalMs, this, &QtLinuxBatteryInfo::refresh);
        // A plain mean, not weighted by battery size: 80 and 40 give 120 / 2 / 100 = 0.6.
        if (capacities > 0)
            level = float(capacitySum) / float(capacities) / 100.0f;
    }

    if (hasBattery == m_hasBattery.load() && charging == m_isCharging.load() && acLine == m_isACLineActive.load()
        && level == m_level.load())
        return;
    m_hasBattery.store(hasBattery);
    m_isCharging.store(charging);
    m_isACLineActive.store(acLine);
    m_level.store(level);
    // Comes after all four stores, so a directly called listener reads the new values.
    emit changed();
}
