#include "appwebbrowsersintegration.h"

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include "appqsettings.h"
#include "browserhostconstants.h"
#include "browserhostinstallcontext.h"
#include "browserhostmanifest.h"
#include "commonappcorehelper.h"
#include "commonwebbrowserinfo.h"
#include "xbrowserhostmanifestinstaller.h"

namespace {

constexpr KnownWebBrowsers::Browser ManifestBrowsers[] = {KnownWebBrowsers::Chrome, KnownWebBrowsers::Firefox,
                                                          KnownWebBrowsers::Brave};

} // namespace

AppWebBrowsersIntegration::AppWebBrowsersIntegration(QSharedPointer<CommonAppCoreHelper> core, QObject* parent)
    : QObject(parent), m_core(std::move(core))
{
}

bool AppWebBrowsersIntegration::isBrowserInstalled(KnownWebBrowsers::Browser browser) const
{
    const QStringList names = KnownWebBrowsers::browserExeNames(browser);
    return !names.isEmpty() && CommonWebBrowserInfo(names).isInstalled();
}

QString AppWebBrowsersIntegration::extensionPage(KnownWebBrowsers::Browser browser)
{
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
    const BrowserhostInstallContext context = installContext();
    bool ok = true;
    // Every browser is handled, also after another one failed.
    for (const KnownWebBrowsers::Browser browser : ManifestBrowsers)
        ok = (doInstall ? ensureInstalled(browser, context) : remove(browser, context)) && ok;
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
    if (page.isEmpty() || names.isEmpty())
        return;
    const QString program = CommonWebBrowserInfo(names).executablePath();
    if (program.isEmpty())
        return;
    // Linux browsers take the address positionally.
    QProcess::startDetached(program, {page});
}

BrowserhostInstallContext AppWebBrowsersIntegration::installContext() const
{
    BrowserhostInstallContext context;
    context.configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    context.homeFolder = QDir::homePath().toStdString();
    if (m_core) {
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
    if (installer.isInstalled(browser, manifest, BrowserhostConstants::HostName))
        return true;
    return installer.install(browser, manifest, BrowserhostConstants::HostName, true);
}

bool AppWebBrowsersIntegration::remove(KnownWebBrowsers::Browser browser, const BrowserhostInstallContext& context)
{
    const BrowserhostManifest manifest = BrowserhostManifest::forBrowser(browser, context);
    XBrowserhostManifestInstaller installer(context);
    return installer.install(browser, manifest, BrowserhostConstants::HostName, false);
}
