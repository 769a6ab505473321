/*
 * Implements the launcher for Linux on top of the shared process helpers; it keeps no state, so
 * calls do not depend on each other.
 */
#pragma once

#include "abstractbridgelauncher.h"

class LinuxBridgeLauncher : public AbstractBridgeLauncher
{
public:
    bool launchUnelevated(const QString& executable, const QStringList& arguments) override;
    bool hasUserToLaunchAs() const override;
    bool openUrlInDefaultBrowser(const QString& url) override;
    bool runAndWait(const QString& programName, const QStringList& arguments) override;
};
