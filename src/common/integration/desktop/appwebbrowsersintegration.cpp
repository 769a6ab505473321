/*
 * Decides which browsers may start the host program and makes their manifest files follow. The
 * switched-off browsers are read from the settings file at construction, kept in m_off and written
 * back by enableManifest. Both install and enableManifest gather paths in installContext and then
 * call ensureInstalled or remove, which build the manifest and leave the files to
 * XBrowserhostManifestInstaller. These two slots move to the object's thread first and report by
 * signal; m_off is shared with callers in other threads under m_offMutex.
 */
#include "appwebbrowsersintegration.h"
#include "qt/process/qtuserumaskprocess.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include "appqsettings.h"
#include "browserhostconstants.h"
#include "browserhostinstallcontext.h"
#include "browserhostmanifest.h"
#include "commonappcorehelper.h"
#include "commonwebbrowserinfo.h"
#include "qtapplogstream.h"
#include "xbrowserhostmanifestinstaller.h"

namespace {

// install, isManifestEnabled and enableManifest all go by this list. A browser added here also
// needs a branch in BrowserhostManifest::forBrowser, which otherwise leaves name, path and allowed
// list unset.
constexpr KnownWebBrowsers::Browser ManifestBrowsers[] = {KnownWebBrowsers::Chrome, KnownWebBrowsers::Firefox,
                                                          KnownWebBrowsers::Brave};

} // namespace

AppWebBrowsersIntegration::AppWebBrowsersIntegration(QSharedPointer<CommonAppCoreHelper> core, QObject* parent)
    : QObject(parent), m_core(std::move(core))
{
    // Read once here; the interface asks from the main thread. The file gets
    // an object of this thread's own: one QSettings is not for two threads.
    if (const auto settings = m_core ? m_core->qsettings() : nullptr) {
        // No lock here, since no other thread can know the object yet.
        for (const int browser : AppQSettings(settings->filePath()).browserHostsOff())
            m_off.insert(browser);
    }
}

QList<KnownWebBrowsers::Browser> AppWebBrowsersIntegration::manifestBrowsers()
{
    return {std::begin(ManifestBrowsers), std::end(ManifestBrowsers)};
}

bool AppWebBrowsersIntegration::isManifestEnabled(KnownWebBrowsers::Browser browser) const
{
    if (!manifestBrowsers().contains(browser))
        return false;
    QMutexLocker lock(&m_offMutex);
    // The set holds what is switched off, so a browser without an entry is enabled.
    return !m_off.contains(int(browser));
}

bool AppWebBrowsersIntegration::isBrowserInstalled(KnownWebBrowsers::Browser browser) const
{
    const QStringList names = KnownWebBrowsers::browserExeNames(browser);
    return !names.isEmpty() && CommonWebBrowserInfo(names).isInstalled();
}

QString AppWebBrowsersIntegration::extensionPage(KnownWebBrowsers::Browser browser)
{
    // Built once on first use. The Chromium browsers listed share one store page; a browser
    // without an entry gets an empty string.
    static const QHash<int, QString> pages = {
        {KnownWebBrowsers::Firefox, QString::fromLatin1(BrowserhostConstants::FirefoxAddonPage)},
        {KnownWebBrowsers::Chrome, QString::fromLatin1(BrowserhostConstants::ChromeExtensionPage)},
        {KnownWebBrowsers::Opera, QString::fromLatin1(BrowserhostConstants::ChromeExtensionPage)},
        {KnownWebBrowsers::Edge, QString::fromLatin1(BrowserhostConstants::ChromeExtensionPage)},
        {KnownWebBrowsers::Vivaldi, QString::fromLatin1(BrowserhostConstants::ChromeExtensionPage)},
        {KnownWebBrowsers::Brave, QString::fromLatin1(BrowserhostConstants::ChromeExtensionPage)},
    };
    return pages.value(browser);
}

void AppWebBrowsersIntegration::install(bool doInstall)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "install", Qt::QueuedConnection, Q_ARG(bool, doInstall));
        return;
    }
    // Gathered once, so each browser in this run gets the same paths.
    const BrowserhostInstallContext context = installContext();
    bool ok = true;
    // Every browser is handled, also after another one failed.
    for (const KnownWebBrowsers::Browser browser : ManifestBrowsers) {
        // With doInstall true and only Brave switched off, Chrome and Firefox are written and
        // Brave's files removed; with false all three are removed.
        const bool write = doInstall && isManifestEnabled(browser);
        // The call stands left of ok, so && cannot skip it, and one failure keeps ok false to the
        // end.
        ok = (write ? ensureInstalled(browser, context) : remove(browser, context)) && ok;
    }
    AbstractError error;
    if (!ok)
        error = genericError(1, "AppWebBrowsersIntegration::install");
    emit installFinished(doInstall, error);
}

void AppWebBrowsersIntegration::installExtension(KnownWebBrowsers::Browser browser)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "installExtension", Qt::QueuedConnection,
                                  Q_ARG(KnownWebBrowsers::Browser, browser));
        return;
    }
    const QString page = extensionPage(browser);
    const QStringList names = KnownWebBrowsers::browserExeNames(browser);
    // A browser without a store page or known program names is left alone.
    if (page.isEmpty() || names.isEmpty())
        return;
    const QString program = CommonWebBrowserInfo(names).executablePath();
    if (program.isEmpty())
        return;
    // Linux browsers take the address positionally.
    QtUserUmaskProcess::startDetached(program, {page});
}

void AppWebBrowsersIntegration::enableManifest(KnownWebBrowsers::Browser browser, bool enable)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "enableManifest", Qt::QueuedConnection,
                                  Q_ARG(KnownWebBrowsers::Browser, browser), Q_ARG(bool, enable));
        return;
    }
    if (!manifestBrowsers().contains(browser))
        return;
    QList<int> off;
    {
        // Held only for the set, so isManifestEnabled does not wait in another thread for the file
        // work below.
        QMutexLocker lock(&m_offMutex);
        if (enable)
            m_off.remove(int(browser));
        else
            m_off.insert(int(browser));
        off = m_off.values();
    }
    // QSet has no fixed order; sorting gives the same list for the same choice.
    std::sort(off.begin(), off.end());
    if (const auto settings = m_core ? m_core->qsettings() : nullptr) {
        AppQSettings file(settings->filePath());
        file.setBrowserHostsOff(off);
        // The choice is written out before the manifests are touched, so it stays even when that
        // step fails.
        file.sync();
    }
    const BrowserhostInstallContext context = installContext();
    const bool ok = enable ? ensureInstalled(browser, context) : remove(browser, context);
    OMX_LOG_DEFAULT << "[AppWebBrowsersIntegration]: host for browser " << int(browser)
                    << (enable ? " enabled" : " disabled") << (ok ? "" : " (the files did not follow)");
    // Reports the state asked for; the error tells whether the files followed.
    emit manifestSwitched(browser, enable,
                          ok ? AbstractError() : genericError(1, "AppWebBrowsersIntegration::enableManifest"));
}

BrowserhostInstallContext AppWebBrowsersIntegration::installContext() const
{
    BrowserhostInstallContext context;
    context.configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    context.homeFolder = QDir::homePath().toStdString();
    if (m_core) {
        // Browsers on Linux require an absolute path in the manifest. Without a core it stays
        // empty, like the unpacked id.
        context.hostProgramPath = m_core->programDir().absoluteFilePath(QStringLiteral("browserhost")).toStdString();
        if (const auto settings = m_core->qsettings())
            context.unpackedExtensionId = settings->chromeUnpackedExtensionId().toStdString();
    }
    return context;
}

bool AppWebBrowsersIntegration::ensureInstalled(KnownWebBrowsers::Browser browser,
                                                const BrowserhostInstallContext& context)
{
    const BrowserhostManifest manifest = BrowserhostManifest::forBrowser(browser, context);
    XBrowserhostManifestInstaller installer(context);
    // A registration that is already right is not written again.
    if (installer.isInstalled(browser, manifest, BrowserhostConstants::HostName))
        return true;
    return installer.install(browser, manifest, BrowserhostConstants::HostName, true);
}

bool AppWebBrowsersIntegration::remove(KnownWebBrowsers::Browser browser, const BrowserhostInstallContext& context)
{
    // install takes a manifest for a removal as well, so it is built the same way.
    const BrowserhostManifest manifest = BrowserhostManifest::forBrowser(browser, context);
    XBrowserhostManifestInstaller installer(context);
    return installer.install(browser, manifest, BrowserhostConstants::HostName, false);
}
