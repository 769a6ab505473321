/*
 * Passes each install and query call straight to a Linux installer built once in the constructor,
 * adding no checks or state of its own.
 */
#include "xbrowserhostmanifestinstaller.h"

#include "browserhostinstallcontext.h"
#include "linuxbrowserhostmanifestinstaller.h"

// Only the two folders are taken from the context, during construction; this class keeps no
// reference to the context itself.
XBrowserhostManifestInstaller::XBrowserhostManifestInstaller(const BrowserhostInstallContext& context)
    : m_installer(std::make_unique<LinuxBrowserhostManifestInstaller>(context.configFolder, context.homeFolder))
{
}

XBrowserhostManifestInstaller::~XBrowserhostManifestInstaller() = default;

bool XBrowserhostManifestInstaller::install(KnownWebBrowsers::Browser browser, const BrowserhostManifest& manifest,
                                            const std::string& hostName, bool doInstall)
{
    return m_installer->install(browser, manifest, hostName, doInstall);
}

bool XBrowserhostManifestInstaller::isInstalled(KnownWebBrowsers::Browser browser,
                                                const BrowserhostManifest& manifest, const std::string& hostName)
{
    return m_installer->isInstalled(browser, manifest, hostName);
}
