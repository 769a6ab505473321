#pragma once

#include "qt/misc/associations/associationinfo.h"

#include <QObject>

class XdgKeyFile;

// Makes this program the handler of a file type or URL protocol for the
// current user, over the freedesktop files: a desktop file <progId>.desktop
// in $XDG_DATA_HOME/applications and the type's lines in
// $XDG_CONFIG_HOME/mimeapps.list. Taking an association back restores the
// handler saved when it was taken. Keeps no state between calls.
class QtAppAssociationsManager : public QObject
{
    Q_OBJECT
public:
    explicit QtAppAssociationsManager(QObject* parent = nullptr);

    bool isAssociationEnabled(const AssociationInfo& info, const AssociationAppInfo& app) const;
    // False, logged, when a file could not be written; mimeapps.list is then
    // unchanged.
    bool enableAssociation(const AssociationInfo& info, const AssociationAppInfo& app, bool enable);

    static QString backupName();
    static QString progId(const AssociationInfo& info, const AssociationAppInfo& app);
    static QString mimeType(const AssociationInfo& info);
    static QString openCommand(const AssociationInfo& info, const AssociationAppInfo& app);

    static QString applicationsDir();
    static QString mimeAppsPath();
    static QString backupStorePath(const AssociationAppInfo& app);

private:
    bool enableFileType(const AssociationInfo& info, const AssociationAppInfo& app, bool enable);
    bool enableUrlProtocol(const AssociationInfo& info, const AssociationAppInfo& app, bool enable);
    bool isRegistered(const QString& desktopId, const QString& command) const;
    bool writeDesktopFile(const AssociationInfo& info, const AssociationAppInfo& app);
    bool removeDesktopFile(const QString& desktopId);
    bool loadMimeApps(XdgKeyFile& mimeApps);
    bool saveMimeApps(XdgKeyFile& mimeApps);
    void notifyShell();
};
