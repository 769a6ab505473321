/*
 * Makes the program the default handler of a file type or URL protocol on a freedesktop desktop,
 * and undoes it. Three stores work together: a desktop file for each association, the user's
 * mimeapps.list with the default and offered handlers, and an ini file that remembers the handler
 * displaced. enableAssociation picks one of two routines; both change mimeapps.list in memory and
 * save it late, so a return before the save leaves that file as it was. An association counts as
 * enabled only when the list names our desktop id and the desktop file holds the current command.
 */
#include "qt/misc/associations/qtappassociationsmanager.h"
#include "qt/process/qtuserumaskprocess.h"

#include "qt/misc/associations/desktopentryexec.h"
#include "qt/misc/associations/xdgaddedassociationslist.h"
#include "qt/misc/associations/xdgkeyfile.h"
#include "qtapplogstream.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString DefaultsGroup = QStringLiteral("Default Applications");
const QString EntryGroup = QStringLiteral("Desktop Entry");

QString desktopIdOf(const QString& progId)
{
    return progId + QStringLiteral(".desktop");
}

QString defaultHandler(const XdgKeyFile& mimeApps, const QString& type)
{
    // The value is a list in order of preference, so its first entry is the default.
    const QStringList handlers = mimeApps.list(DefaultsGroup, type);
    return handlers.isEmpty() ? QString() : handlers.first();
}

void setDefaultHandler(XdgKeyFile& mimeApps, const QString& type, const QString& desktopId)
{
    // The whole list gives way to the single id; an empty id hands over an empty list.
    mimeApps.setList(DefaultsGroup, type, desktopId.isEmpty() ? QStringList() : QStringList{desktopId});
}

QString backupKey(const QString& type, const char* what)
{
    // For the protocol "magnet" the key ends in "/x-scheme-handler/magnet/command"; the slashes
    // make nested groups, which lets a whole type be removed at once.
    return QtAppAssociationsManager::backupName() + QLatin1Char('/') + type + QLatin1Char('/') +
           QLatin1String(what);
}

bool syncBackups(QSettings& backups)
{
    // setValue reports no failure itself; only after a sync does the status tell whether the
    // backup reached the disk.
    backups.sync();
    if (backups.status() == QSettings::NoError)
        return true;
    OMX_LOG_DEFAULT << "[QtAppAssociationsManager]: cannot write " << backups.fileName();
    return false;
}
}

QtAppAssociationsManager::QtAppAssociationsManager(QObject* parent) : QObject(parent) {}

QString QtAppAssociationsManager::backupName()
{
    // Stored backups are found under this group name, so changing it would cut them off.
    return QStringLiteral("{17FF5AC0-1D17-4A53-A10F-85E3EFA3DF17}");
}

QString QtAppAssociationsManager::progId(const AssociationInfo& info, const AssociationAppInfo& app)
{
    // With the base "Veltrane6" and the name "torrent" this gives "Veltrane6_torrent", and the
    // desktop file is "Veltrane6_torrent.desktop".
    return app.progIdBase + QLatin1Char('_') + info.name;
}

QString QtAppAssociationsManager::mimeType(const AssociationInfo& info)
{
    if (info.kind == AssociationInfo::UrlProtocol)
        return QStringLiteral("x-scheme-handler/") + info.name;
    return info.contentType;
}

QString QtAppAssociationsManager::openCommand(const AssociationInfo& info, const AssociationAppInfo& app)
{
    // By the desktop entry rules "%u" passes one URL and "%f" one local file.
    return DesktopEntryExec::execValue(app.appPath, info.kind == AssociationInfo::UrlProtocol ? QStringLiteral("%u")
                                                                                             : QStringLiteral("%f"));
}

QString QtAppAssociationsManager::applicationsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

QString QtAppAssociationsManager::mimeAppsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QString QtAppAssociationsManager::backupStorePath(const AssociationAppInfo& app)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           app.progIdBase + QStringLiteral("/associations.ini");
}

bool QtAppAssociationsManager::isRegistered(const QString& desktopId, const QString& command) const
{
    XdgKeyFile entry;
    if (!entry.load(applicationsDir() + QLatin1Char('/') + desktopId))
        return false;
    // The whole command must match, so after the program has moved its old entry no longer counts
    // and enabling writes it again.
    return entry.value(EntryGroup, QStringLiteral("Exec")) == command;
}

bool QtAppAssociationsManager::isAssociationEnabled(const AssociationInfo& info, const AssociationAppInfo& app) const
{
    if ((info.kind != AssociationInfo::FileType && info.kind != AssociationInfo::UrlProtocol) || info.name.isEmpty() ||
        mimeType(info).isEmpty())
        return false;
    const QString id = desktopIdOf(progId(info, app));
    XdgKeyFile mimeApps;
    if (!mimeApps.load(mimeAppsPath()))
        return false;
    const QString type = mimeType(info);
    // Being the default is not enough: the id must also lead to a desktop file that starts this
    // very program.
    if (defaultHandler(mimeApps, type) != id || !isRegistered(id, openCommand(info, app)))
        return false;
    // A file type must also head the list of added associations, the place enableFileType gives
    // it.
    if (info.kind == AssociationInfo::FileType)
        return XdgAddedAssociationsList(&mimeApps, type).isFirst(id);
    return true;
}

bool QtAppAssociationsManager::enableAssociation(const AssociationInfo& info, const AssociationAppInfo& app,
                                                 bool enable)
{
    // An empty name or MIME type would give a meaningless desktop id or list key, so nothing is
    // touched.
    if (info.name.isEmpty() || mimeType(info).isEmpty())
        return false;
    if (info.kind == AssociationInfo::FileType)
        return enableFileType(info, app, enable);
    if (info.kind == AssociationInfo::UrlProtocol)
        return enableUrlProtocol(info, app, enable);
    return false;
}

bool QtAppAssociationsManager::enableFileType(const AssociationInfo& info, const AssociationAppInfo& app, bool enable)
{
    const QString type = mimeType(info);
    const QString id = desktopIdOf(progId(info, app));
    XdgKeyFile mimeApps;
    if (!loadMimeApps(mimeApps))
        return false;
    // Kept as a copy from before any change; the steps below compare with it to see whether the
    // default was ours.
    const QString previous = defaultHandler(mimeApps, type);
    XdgAddedAssociationsList offered(&mimeApps, type);
    const bool registered = isRegistered(id, openCommand(info, app));
    QSettings backups(backupStorePath(app), QSettings::IniFormat);
    const QString previousKey = backupKey(type, "previous");

    if (enable) {
        // The desktop file is written before mimeapps.list is saved, so the saved default does not
        // name a file that could not be written.
        if (!registered && !writeDesktopFile(info, app))
            return false;
        offered.moveToFront(id);
        if (previous != id) {
            if (!previous.isEmpty()) {
                // The earlier handler stays among the offered programs.
                offered.append(previous);
                // A backup already there is kept, not overwritten.
                if (backups.value(previousKey).toString().isEmpty()) {
                    backups.setValue(previousKey, previous);
                    // The backup must be on disk before the default changes, or the earlier
                    // handler could not be restored.
                    if (!syncBackups(backups))
                        return false;
                }
            }
            setDefaultHandler(mimeApps, type, id);
        }
        const bool wasEnabled = previous == id;
        if (!saveMimeApps(mimeApps))
            return false;
        // The shell is told only when the default moved to us, not when only the desktop file or
        // the offered list was renewed.
        if (!wasEnabled)
            notifyShell();
        return true;
    }

    // A desktop file that cannot be removed ends the call before mimeapps.list is changed.
    if (registered && !removeDesktopFile(id))
        return false;
    offered.remove(id);
    // Another program is the default by now; only our offered entry goes, and its choice stays.
    if (previous != id)
        return saveMimeApps(mimeApps);
    const QString restore = backups.value(previousKey).toString();
    // Without a backup restore is empty, and the type is left without a default from us.
    setDefaultHandler(mimeApps, type, restore);
    if (!saveMimeApps(mimeApps))
        return false;
    // The backup is dropped only after the restored default has been saved, so a failed save keeps
    // it for another try.
    if (!restore.isEmpty()) {
        backups.remove(previousKey);
        syncBackups(backups);
    }
    notifyShell();
    return true;
}

bool QtAppAssociationsManager::enableUrlProtocol(const AssociationInfo& info, const AssociationAppInfo& app,
                                                 bool enable)
{
    const QString type = mimeType(info);
    const QString id = desktopIdOf(progId(info, app));
    XdgKeyFile mimeApps;
    if (!loadMimeApps(mimeApps))
        return false;
    const QString current = defaultHandler(mimeApps, type);
    // When the default is our id but the command is outdated, this is false: enabling then
    // rewrites the file, while the test for current != id below keeps our own id out of the
    // backup.
    const bool ours = current == id && isRegistered(id, openCommand(info, app));
    QSettings backups(backupStorePath(app), QSettings::IniFormat);
    const QString commandKey = backupKey(type, "command");
    const QString iconKey = backupKey(type, "icon");

    if (enable) {
        if (ours)
            return true;
        // The earlier default desktop file stands for its command and its icon.
        if (current != id && !current.isEmpty() && backups.value(commandKey).toString().isEmpty()) {
            backups.setValue(commandKey, current);
            backups.setValue(iconKey, current);
            // Nothing has been changed yet at this point, so a failed backup leaves the old
            // handler fully in place.
            if (!syncBackups(backups))
                return false;
        }
        if (!writeDesktopFile(info, app))
            return false;
        setDefaultHandler(mimeApps, type, id);
        if (!saveMimeApps(mimeApps))
            return false;
        notifyShell();
        return true;
    }

    // The default is not ours to give back, so this counts as done and nothing is written.
    if (!ours)
        return true;
    const QString command = backups.value(commandKey).toString();
    setDefaultHandler(mimeApps, type, command);
    // The list is saved before the desktop file goes, so a failed save leaves the default pointing
    // at a file that still exists.
    if (!saveMimeApps(mimeApps))
        return false;
    // A failure here is only logged, since the default has already been handed back.
    removeDesktopFile(id);
    if (!command.isEmpty()) {
        // Removing the group drops the command and the icon together.
        backups.remove(backupName() + QLatin1Char('/') + type);
        syncBackups(backups);
    }
    notifyShell();
    return true;
}

bool QtAppAssociationsManager::writeDesktopFile(const AssociationInfo& info, const AssociationAppInfo& app)
{
    const QString path = applicationsDir() + QLatin1Char('/') + desktopIdOf(progId(info, app));
    XdgKeyFile entry;
    // An edited file of ours keeps what it holds beyond our keys.
    entry.load(path);
    entry.setValue(EntryGroup, QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(EntryGroup, QStringLiteral("Name"), DesktopEntryExec::escapeString(info.description));
    // Without an icon, one already in the file stays.
    if (!app.icon.isEmpty())
        entry.setValue(EntryGroup, QStringLiteral("Icon"), DesktopEntryExec::escapeString(app.icon));
    entry.setValue(EntryGroup, QStringLiteral("Exec"), openCommand(info, app));
    entry.setValue(EntryGroup, QStringLiteral("MimeType"), mimeType(info) + QLatin1Char(';'));
    // Keeps the entry out of the menus while it can still be used as a handler.
    entry.setValue(EntryGroup, QStringLiteral("NoDisplay"), QStringLiteral("true"));
    if (entry.save(path))
        return true;
    OMX_LOG_DEFAULT << "[QtAppAssociationsManager]: cannot write " << path << ": " << entry.errorString();
    return false;
}

bool QtAppAssociationsManager::removeDesktopFile(const QString& desktopId)
{
    QFile file(applicationsDir() + QLatin1Char('/') + desktopId);
    // A file that is already gone counts as removed, so disabling can be repeated.
    if (!file.exists() || file.remove())
        return true;
    OMX_LOG_DEFAULT << "[QtAppAssociationsManager]: cannot remove " << file.fileName() << ": " << file.errorString();
    return false;
}

bool QtAppAssociationsManager::loadMimeApps(XdgKeyFile& mimeApps)
{
    // Both routines stop when this fails, so a list that could not be read is not overwritten.
    if (mimeApps.load(mimeAppsPath()))
        return true;
    OMX_LOG_DEFAULT << "[QtAppAssociationsManager]: cannot read " << mimeAppsPath() << ": " << mimeApps.errorString();
    return false;
}

bool QtAppAssociationsManager::saveMimeApps(XdgKeyFile& mimeApps)
{
    // An unmodified list counts as saved without touching the file.
    if (!mimeApps.isModified() || mimeApps.save(mimeAppsPath()))
        return true;
    OMX_LOG_DEFAULT << "[QtAppAssociationsManager]: cannot write " << mimeAppsPath() << ": " << mimeApps.errorString();
    return false;
}

void QtAppAssociationsManager::notifyShell()
{
    // The tool rebuilds the MIME type cache of the folder. It is optional: without it nothing is
    // started, and as it runs detached its outcome does not affect the caller's result.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!tool.isEmpty())
        QtUserUmaskProcess::startDetached(tool, {applicationsDir()});
}
