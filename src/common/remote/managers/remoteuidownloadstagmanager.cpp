/*
 * Mirrors one tag: the setters send requests through send, and the take methods store what the
 * engine reports and signal the differences. Setters leave the members alone, so a getter gives
 * the old value until a report is handed in by the tags manager.
 */
#include "remoteuidownloadstagmanager.h"

#include <QDir>

#include "inet/qt/download/downloadrecordskeyvalue.h"
#include "qt/misc/qttaginfokeyvalue.h"
#include "remoteuidownloadstagsmanager.h"

RemoteUiDownloadsTagManager::RemoteUiDownloadsTagManager(int id, bool readOnly, QObject* parent)
    : AbstractUiDownloadsTagManager(id, readOnly, parent)
{
}

void RemoteUiDownloadsTagManager::send(const QString& reason, const char* key, const QVariant& value)
{
    // The request bears the tags manager's name, not one of this object, and the id tells which
    // tag is meant.
    emit sendRequestToServer({{QStringLiteral("name"), RemoteUiDownloadsTagsManager::name()},
                              {QStringLiteral("reason"), reason},
                              {QStringLiteral("id"), id()},
                              {QLatin1String(key), value}});
}

void RemoteUiDownloadsTagManager::setName(QString name)
{
    send(QStringLiteral("changeTagName"), "tagName", name);
}

void RemoteUiDownloadsTagManager::setColor(QColor color)
{
    // name() gives "#rrggbb" without alpha: a half transparent red is sent as "#ff0000".
    send(QStringLiteral("changeTagColor"), "color", color.name());
}

void RemoteUiDownloadsTagManager::setDefaultExtensions(QStringList extensions)
{
    // Sorting makes the request independent of the order given; with case counting, "ISO" comes
    // before "avi".
    extensions.sort(Qt::CaseSensitive);
    send(QStringLiteral("setDefaultExtensions"), "extensions", extensions);
}

void RemoteUiDownloadsTagManager::setDefaultDownloadFolder(QString folder)
{
    // Only this machine's own separator is turned into '/': elsewhere a
    // backslash is part of a name.
    send(QStringLiteral("setDefaultDownloadFolder"), "folder", QDir::fromNativeSeparators(folder));
}

void RemoteUiDownloadsTagManager::takeTag(const QVariant& tag)
{
    const QtTagInfo info = tagInfoFromVariantHash(tag.toHash());
    // The colour is stored only after nameChanged, so a listener to that signal still reads the
    // old colour.
    if (info.name != m_name) {
        m_name = info.name;
        emit nameChanged();
    }
    if (info.color != m_color) {
        m_color = info.color;
        emit colorChanged();
    }
}

void RemoteUiDownloadsTagManager::takeDetails(const QVariant& details)
{
    const DownloadsTagDetails d = tagDetailsFromVariant(details);
    if (d.defaultExtensions != m_defaultExtensions) {
        m_defaultExtensions = d.defaultExtensions;
        emit defaultExtensionsChanged();
    }
    if (d.defaultDownloadFolder != m_defaultDownloadFolder) {
        m_defaultDownloadFolder = d.defaultDownloadFolder;
        emit defaultDownloadFolderChanged();
    }
}

void RemoteUiDownloadsTagManager::takeDownloadsIds(const QList<double>& ids)
{
    // Order counts: the ids 1, 2 followed by 2, 1 are a change.
    if (ids == m_downloadsIds)
        return;
    m_downloadsIds = ids;
    emit downloadsIdsChanged();
}
