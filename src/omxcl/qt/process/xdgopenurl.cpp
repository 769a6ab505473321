/*
 * Hands a web address to xdg-open and turns the outcome into an XdgOpenResult. The scheme is
 * checked before anything is looked up or run. The error text is written for Failed alone and
 * tells which stage failed: scheme, start or exit code.
 */
#include "qt/process/xdgopenurl.h"

#include "qt/process/omxcommandline.h"

#include <QStandardPaths>

bool hasWebBrowserScheme(const QString& url)
{
    for (const char* scheme : {"http://", "https://", "ftp://"}) {
        if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

XdgOpenResult openUrlWithXdgOpen(const QString& url, QString* error)
{
    if (!hasWebBrowserScheme(url)) {
        if (error)
            *error = QStringLiteral("not a web address");
        return XdgOpenResult::Failed;
    }
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return XdgOpenResult::NotFound;
    // A start counts only when xdg-open says it worked.
    int exitCode = -1;
    QString startError;
    if (!omxCommandLine(xdgOpen, {url}).execute(omxCommandLine::Wait, &exitCode, nullptr, &startError)) {
        if (error)
            *error = QStringLiteral("xdg-open failed: ") + startError;
        return XdgOpenResult::Failed;
    }
    if (exitCode != 0) {
        if (error)
            *error = QStringLiteral("xdg-open exited with %1").arg(exitCode);
        return XdgOpenResult::Failed;
    }
    return XdgOpenResult::Opened;
}
