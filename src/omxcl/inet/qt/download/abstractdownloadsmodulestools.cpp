/*
 * Answers questions about URLs and sources by walking the keeper's uids, highest priority first,
 * and asking each module in turn. The uid list is a copy and each module is fetched separately, so
 * a module may be gone by the time its uid is reached; the walks test for null, and the shared
 * pointer keeps a fetched module alive during its call. createDownload also connects the new
 * download to the managers that were given.
 */
#include "inet/qt/download/abstractdownloadsmodulestools.h"

#include "inet/qt/download/abstractcustomprotocolurltranslator.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "qt/misc/abstracturlchecker.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qt/network/qtnetworksslerrorsmanager.h"

AbstractDownloadsModulesTools::AbstractDownloadsModulesTools(
    QSharedPointer<AbstractDownloadsModulesKeeper> keeper,
    QSharedPointer<AbstractCustomProtocolUrlTranslator> urlTranslator, QSharedPointer<AbstractUrlChecker> urlChecker,
    QSharedPointer<QtNetworkAuthManager> authManager, QSharedPointer<QtNetworkSslErrorsManager> sslErrorsManager)
    : m_keeper(std::move(keeper)),
      m_urlTranslator(std::move(urlTranslator)),
      m_urlChecker(std::move(urlChecker)),
      m_authManager(std::move(authManager)),
      m_sslErrorsManager(std::move(sslErrorsManager))
{
}

AbstractDownloadsModulesTools::~AbstractDownloadsModulesTools() = default;

bool AbstractDownloadsModulesTools::containsModule(const QString& uid) const
{
    return m_keeper->containsModule(uid);
}

std::unique_ptr<AbstractDownload> AbstractDownloadsModulesTools::createDownload(qint64 id, const QString& uid,
                                                                                QObject* parent) const
{
    const auto module = m_keeper->module(uid);
    if (!module)
        return nullptr;
    auto download = module->createDownload(id, parent);
    if (!download)
        return nullptr;
    // Connected before the caller receives the download, so its later questions find a receiver.
    // Qt drops the connection when either object is destroyed.
    if (m_authManager)
        QObject::connect(download.get(), &AbstractNetworkConsumer::authenticationRequired, m_authManager.data(),
                         &QtNetworkAuthManager::onAuthenticationRequired2);
    if (m_sslErrorsManager)
        QObject::connect(download.get(), &AbstractNetworkConsumer::sslAcceptUnknownHostRequired,
                         m_sslErrorsManager.data(), &QtNetworkSslErrorsManager::onSslAcceptUnknownHostRequired);
    return download;
}

QStringList AbstractDownloadsModulesTools::modulesForUrl(const QUrl& url, QUrl& translatedUrl) const
{
    if (m_urlTranslator)
        translatedUrl = m_urlTranslator->translate(url);
    // Without a translator, translatedUrl keeps what the caller put in it, and a valid value there
    // would be tested instead of url. Pass a fresh QUrl.
    const QUrl& tested = translatedUrl.isValid() ? translatedUrl : url;
    // Any code other than 0 refuses the URL before a module is asked.
    if (m_urlChecker && m_urlChecker->check(tested, true).code != 0)
        return {};

    QStringList result;
    // Example with priorities 10, 10 and 5: if the first refuses and the second claims, best
    // becomes 10, the third is skipped and the result is the second alone. If both refuse, the
    // result is still empty and the third is asked.
    int best = 0;
    for (const QString& uid : m_keeper->modulesUids()) {
        const auto module = m_keeper->module(uid);
        if (!module)
            continue;
        const int priority = module->supportedSourceCheckPriority();
        // A module below the best claim so far is never asked.
        if (!result.isEmpty() && priority < best)
            continue;
        if (!module->supportedSource(tested))
            continue;
        // Matters only when a higher priority turns up late, as when a module was replaced after
        // the uids were sorted: a claim at 5 followed by one at 10 leaves just the latter.
        if (priority > best)
            result.clear();
        result.append(uid);
        best = priority;
    }
    return result;
}

QStringList AbstractDownloadsModulesTools::possibleModulesForSource(const AbstractDownload* source) const
{
    QStringList result;
    for (const QString& uid : m_keeper->modulesUids()) {
        const auto module = m_keeper->module(uid);
        // Unlike modulesForUrl, this does not rank: modules of every priority are listed, in
        // keeper order.
        if (module && module->isPossiblySupportedSource(source))
            result.append(uid);
    }
    return result;
}

QString AbstractDownloadsModulesTools::moduleForSource(const AbstractDownload* source) const
{
    for (const QString& uid : m_keeper->modulesUids()) {
        const auto module = m_keeper->module(uid);
        // The first match ends the walk, so the highest priority wins; an empty string means that
        // no module supports the source.
        if (module && module->supportedSource(source))
            return uid;
    }
    return {};
}

QStringList AbstractDownloadsModulesTools::sourceDescriptions(const QUrl& url, const QStringList& uids) const
{
    QStringList result;
    for (const QString& uid : uids) {
        const auto module = m_keeper->module(uid);
        // A missing module still gets an entry, so that the result lines up with uids index by
        // index.
        result.append(module ? module->sourceDescription(url) : QString());
    }
    return result;
}

QList<AbstractDownloadType> AbstractDownloadsModulesTools::sourceTypes(const QUrl& url, const QStringList& uids) const
{
    QList<AbstractDownloadType> result;
    for (const QString& uid : uids) {
        const auto module = m_keeper->module(uid);
        // DtUnknown fills the place of a missing module, again to keep the indexes aligned.
        result.append(module ? module->sourceType(url) : DtUnknown);
    }
    return result;
}
