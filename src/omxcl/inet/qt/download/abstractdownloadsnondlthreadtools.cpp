/*
 * Checks texts against the loaded modules in this object's own thread and reports by signal. Each
 * slot first re-posts itself if called from elsewhere, then takes a strong reference to the tools
 * and asks modulesForUrl. Both collaborators are held weakly, so this object does not keep them
 * alive.
 */
#include "inet/qt/download/abstractdownloadsnondlthreadtools.h"

#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadsaddonrequirementchecker.h"
// Only the module's inline accessors are used: nothing of omxdb is linked.
#include "qt/db/downloads/abstractdownloadsmodules.h"

#include <QThread>

AbstractDownloadsNonDlThreadTools::AbstractDownloadsNonDlThreadTools(
    QWeakPointer<AbstractDownloadsModules> modules, QWeakPointer<DownloadsAddonRequirementChecker> addonChecker,
    QObject* parent)
    : QObject(parent), m_modules(std::move(modules)), m_addonChecker(std::move(addonChecker))
{
}

AbstractDownloadsNonDlThreadTools::~AbstractDownloadsNonDlThreadTools() = default;

bool AbstractDownloadsNonDlThreadTools::isInOwnThread() const
{
    return QThread::currentThread() == thread();
}

QSharedPointer<AbstractDownloadsModulesTools> AbstractDownloadsNonDlThreadTools::modulesTools() const
{
    // The modules' tools exist only while the modules object runs.
    const QSharedPointer<AbstractDownloadsModules> modules = m_modules.toStrongRef();
    // The strong reference lasts only for this call; the returned pointer is what keeps the tools
    // alive while a caller uses them.
    return modules ? modules->tools() : nullptr;
}

bool AbstractDownloadsNonDlThreadTools::requiresAddonInstallation(const QUrl& url) const
{
    const QSharedPointer<DownloadsAddonRequirementChecker> checker = m_addonChecker.toStrongRef();
    return checker && checker->requiresAddonInstallation(url);
}

void AbstractDownloadsNonDlThreadTools::checkIfAcceptableUrl(QString text)
{
    if (!isInOwnThread()) {
        // The text is captured by value because the call runs later. With this object as the
        // context, Qt runs the lambda in its thread and drops it if the object is destroyed first.
        QMetaObject::invokeMethod(this, [this, text] { checkIfAcceptableUrl(text); }, Qt::QueuedConnection);
        return;
    }
    const QSharedPointer<AbstractDownloadsModulesTools> tools = modulesTools();
    if (!tools)
        return;
    const QUrl url(text, QUrl::TolerantMode);
    QStringList uids;
    // An invalid URL skips the modules but is still answered, with acceptable false and empty
    // lists.
    if (url.isValid()) {
        QUrl rewritten;
        uids = tools->modulesForUrl(url, rewritten);
    }
    const bool addon = requiresAddonInstallation(url);
    // The text goes back unchanged so that a receiver can match the answer to its question.
    // Descriptions and types are asked for the URL as typed, not for the rewritten one.
    emit acceptableUrl(text, !uids.isEmpty(), uids, tools->sourceDescriptions(url, uids),
                       tools->sourceTypes(url, uids), addon);
}

void AbstractDownloadsNonDlThreadTools::checkIfAcceptableUrls(QStringList urls)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, [this, urls] { checkIfAcceptableUrls(urls); }, Qt::QueuedConnection);
        return;
    }
    const QSharedPointer<AbstractDownloadsModulesTools> tools = modulesTools();
    if (!tools)
        return;
    QByteArray acceptable;
    acceptable.reserve(urls.size());
    for (const QString& text : std::as_const(urls)) {
        const QUrl url(text, QUrl::TolerantMode);
        QUrl rewritten;
        // The bytes are the numbers 1 and 0, not digits: an accepted URL followed by an invalid
        // one gives the bytes 1, 0. Invalid texts get a byte too, which keeps positions equal to
        // those in urls.
        acceptable.append(url.isValid() && !tools->modulesForUrl(url, rewritten).isEmpty() ? char(1) : char(0));
    }
    emit acceptableUrls(urls, acceptable);
}
