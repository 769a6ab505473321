/*
 * Four numeric limits and a mode flag, held as one value that can be compared and carried in a
 * QVariant.
 */
#pragma once

#include <QMetaType>
#include <QtGlobal>

// Network usage limits of a consumer; 0 in a limit means no such limit.
struct NetworkUsageSettings
{
    qint64 maxDownloadSpeed = 0;
    qint64 maxUploadSpeed = 0;
    int maxConnections = 0;
    int maxConnectionsPerServer = 0;
    bool trafficLimitsCompliantMode = false;

    // The mode flag is no limit: with only trafficLimitsCompliantMode set this returns false,
    // although such a value still compares unequal to a default one.
    bool hasLimits() const
    {
        return maxDownloadSpeed || maxUploadSpeed || maxConnections || maxConnectionsPerServer;
    }

    friend bool operator==(const NetworkUsageSettings& a, const NetworkUsageSettings& b)
    {
        return a.maxDownloadSpeed == b.maxDownloadSpeed && a.maxUploadSpeed == b.maxUploadSpeed &&
               a.maxConnections == b.maxConnections && a.maxConnectionsPerServer == b.maxConnectionsPerServer &&
               a.trafficLimitsCompliantMode == b.trafficLimitsCompliantMode;
    }
    friend bool operator!=(const NetworkUsageSettings& a, const NetworkUsageSettings& b) { return !(a == b); }
};

Q_DECLARE_METATYPE(NetworkUsageSettings)
