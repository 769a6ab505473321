/*
 * Shows the notice and the launch failure in a zenity dialog, falling back to standard error when
 * zenity is missing or its run does not succeed. The message about a missing user goes straight to
 * standard error.
 */
#include "zenitybridgenotifier.h"

#include "qt/process/omxcommandline.h"

#include <QStandardPaths>

#include <cstdio>

void ZenityBridgeNotifier::showUpdateNotice()
{
    show("--info", updateNoticeText());
}

void ZenityBridgeNotifier::showLaunchFailure()
{
    show("--error", launchFailureText());
}

void ZenityBridgeNotifier::showNoUserToLaunchAs()
{
    std::fprintf(stderr, "Veltrane: %s\n", noUserToLaunchAsText());
}

void ZenityBridgeNotifier::show(const char* kind, const char* text)
{
    const QString zenity = QStandardPaths::findExecutable(QStringLiteral("zenity"));
    if (!zenity.isEmpty()) {
        // Without --no-markup zenity would read "&" and "<" in the text as markup.
        const omxCommandLine command(zenity, {QString::fromLatin1(kind), QStringLiteral("--title=Veltrane"),
                                              QStringLiteral("--no-markup"),
                                              QStringLiteral("--text=") + QString::fromUtf8(text)});
        if (command.execute(omxCommandLine::Wait))
            return;
    }
    std::fprintf(stderr, "Veltrane: %s\n", text);
}
