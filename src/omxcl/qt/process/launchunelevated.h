#pragma once

#include <QString>
#include <QStringList>

// Starts a program detached from the caller (own session, streams on
// /dev/null) and does not wait for it. Run as root, the program runs as the
// user who raised the rights (SUDO_UID, else PKEXEC_UID); without one it is
// not started, since the user's program must never run as root.
// error, when given, says why nothing was started.
bool launchUnelevated(const QString& executable, const QStringList& arguments, QString* error = nullptr);
// False when run as root without a user to run as: launchUnelevated would start nothing.
bool hasUserToLaunchAs();
