#pragma once

#include <QString>
#include <QStringList>

// The programs the switch helper starts.
class AbstractBridgeLauncher
{
public:
    virtual ~AbstractBridgeLauncher() = default;

    // Detached, as the user; false when it did not start.
    virtual bool launchUnelevated(const QString& executable, const QStringList& arguments) = 0;
    // False as root without SUDO_UID or PKEXEC_UID: nothing may be started then.
    virtual bool hasUserToLaunchAs() const = 0;
    virtual bool openUrlInDefaultBrowser(const QString& url) = 0;
    // A program found on PATH only, run to its end; false when none ran.
    virtual bool runAndWait(const QString& programName, const QStringList& arguments) = 0;
};
