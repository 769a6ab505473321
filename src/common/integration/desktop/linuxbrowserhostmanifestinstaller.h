#pragma once

#include <QString>
#include <QStringList>

#include "abstractbrowserhostmanifestinstaller.h"

// The Linux registration: the manifest file itself, "<host name>.json" in
// the NativeMessagingHosts folder of every profile folder the browser has.
// A folder is made only below a profile folder that exists, so a browser the
// user lacks gets none; one installed later gets its file at the next run.
class LinuxBrowserhostManifestInstaller : public AbstractBrowserhostManifestInstaller
{
public:
    LinuxBrowserhostManifestInstaller(const std::string& configFolder, const std::string& homeFolder);

    bool install(KnownWebBrowsers::Browser browser, const BrowserhostManifest& manifest,
                 const std::string& hostName, bool doInstall) override;
    bool isInstalled(KnownWebBrowsers::Browser browser, const BrowserhostManifest& manifest,
                     const std::string& hostName) override;

    // The browser's NativeMessagingHosts folders, of present profiles only
    // unless `all`.
    QStringList hostFolders(KnownWebBrowsers::Browser browser, bool all) const;

private:
    bool writeFile(const QString& folder, const QString& filePath, KnownWebBrowsers::Browser browser,
                   const BrowserhostManifest& manifest);

    QString m_configFolder;
    QString m_homeFolder;
};
