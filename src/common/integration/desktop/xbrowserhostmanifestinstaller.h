/*
 * Wraps a concrete installer behind the abstract interface, so that code using it needs no
 * platform header.
 */
#pragma once

#include <memory>

#include "abstractbrowserhostmanifestinstaller.h"

// A forward declaration is enough here, as the constructor takes the context by reference.
struct BrowserhostInstallContext;

// The installer the integration uses: the platform's own, unchanged.
class XBrowserhostManifestInstaller : public AbstractBrowserhostManifestInstaller
{
public:
    explicit XBrowserhostManifestInstaller(const BrowserhostInstallContext& context);
    ~XBrowserhostManifestInstaller() override;

    bool install(KnownWebBrowsers::Browser browser, const BrowserhostManifest& manifest,
                 const std::string& hostName, bool doInstall) override;
    bool isInstalled(KnownWebBrowsers::Browser browser, const BrowserhostManifest& manifest,
                     const std::string& hostName) override;

private:
    // Owned, and set for the object's whole life.
    std::unique_ptr<AbstractBrowserhostManifestInstaller> m_installer;
};
