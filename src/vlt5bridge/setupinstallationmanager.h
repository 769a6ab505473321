#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// An installation recorded by its installer: the file "<id>_is1.ini" under
// "Ombrix/uninstall/" of the XDG config folders (system ones first, then the
// user's), whose value "AppPath" names the installation folder.
class SetupInstallationManager
{
public:
    // The folders searched, in order: $XDG_CONFIG_DIRS (default /etc/xdg),
    // then $XDG_CONFIG_HOME (default ~/.config).
    static QStringList configFolders();
    // "AppPath" of a registration file's bytes: the whole value as text, without
    // one trailing "/"; empty when it is missing, not UTF-8 or holds control characters.
    static QString readAppPath(const QByteArray& contents);

    bool isInstalled() const { return !m_registrationPath.isEmpty(); }
    QString installerId() const { return m_installerId; }
    QString registrationPath() const { return m_registrationPath; }
    QString installFolder() const { return m_installFolder; }
    // Removes the registration file found (never a file a link points to).
    bool removeUninstallKey();

protected:
    SetupInstallationManager(const QString& installerId, const QStringList& folders);
    // folder + "/" + name; empty for an empty folder.
    QString programPath(const QString& name) const;

private:
    QString m_installerId;
    QString m_registrationPath;
    QString m_installFolder;
};
