/*
 * Looks up a browser by trying its program names on PATH in list order, afresh at each call, so a
 * program added or removed shows at once.
 */
#include "commonwebbrowserinfo.h"

#include <QFileInfo>
#include <QStandardPaths>

WebBrowserInfo::~WebBrowserInfo() = default;

CommonWebBrowserInfo::CommonWebBrowserInfo(QStringList exeNames) : m_exeNames(std::move(exeNames))
{
}

bool CommonWebBrowserInfo::isInstalled() const
{
    return !executablePath().isEmpty();
}

QString CommonWebBrowserInfo::executablePath() const
{
    for (const QString& name : m_exeNames) {
        // An empty name counts as not found.
        const QString path = name.isEmpty() ? QString() : QStandardPaths::findExecutable(name);
        if (!path.isEmpty() && QFileInfo::exists(path))
            return path;
    }
    return {};
}
