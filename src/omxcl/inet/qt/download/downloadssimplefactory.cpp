/*
 * Creates a download in three steps: choose a module, have the tools object build the download,
 * and hand it the record. Null is returned if a step fails, but this code writes `error` only when
 * no module was found, so callers must check the pointer.
 */
#include "inet/qt/download/downloadssimplefactory.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qt/misc/urlschemes.h"

#include <QUrl>

namespace {

const QString kWebModuleUid = QStringLiteral("downloadsweb");

} // namespace

DownloadsSimpleFactory::DownloadsSimpleFactory(QSharedPointer<AbstractDownloadsModulesTools> tools,
                                               QSharedPointer<IdCounter> idCounter, QObject* parent)
    : AbstractDownloadsSimpleFactory(parent), m_tools(std::move(tools)), m_idCounter(std::move(idCounter))
{
}

DownloadsSimpleFactory::~DownloadsSimpleFactory() = default;

std::unique_ptr<AbstractDownload> DownloadsSimpleFactory::createDownload(bool preferWebModule,
                                                                         const AbstractDownloadPersistentInfo& info,
                                                                         AbstractError* error,
                                                                         const QString& moduleUid, qint64 id,
                                                                         QObject* parent)
{
    QString uid = moduleUid;
    QUrl rewrittenUrl;
    // The first hit wins: the uid passed in, the record's own, the web module if preferred and
    // isWwwUrl accepts the URL, then the first module that claims the URL.
    if (uid.isEmpty())
        uid = info.moduleUid;
    if (uid.isEmpty() && preferWebModule && isWwwUrl(info.source.url))
        uid = kWebModuleUid;
    // Only this lookup can fill in rewrittenUrl; with a uid chosen earlier it stays invalid and
    // the record goes in unchanged.
    if (uid.isEmpty())
        uid = m_tools->modulesForUrl(info.source.url, rewrittenUrl).value(0);
    if (uid.isEmpty()) {
        if (error)
            *error = AbstractError(6, "GenericError", "downloadssimplefactory,62");
        return nullptr;
    }

    // -1 asks for a fresh id; fetch_add returns the old value, so a counter at 1 gives 1 and moves
    // to 2. It's drawn after the module is chosen, so a failed lookup uses up no id.
    if (id == -1)
        id = m_idCounter->fetch_add(1);

    auto download = m_tools->createDownload(id, uid, parent);
    if (!download)
        return nullptr;

    bool accepted;
    if (rewrittenUrl.isValid()) {
        // The caller's record is const, so the new URL goes into a copy.
        AbstractDownloadPersistentInfo copy = info;
        copy.source.setUrl(rewrittenUrl);
        accepted = download->setInfo(copy);
    } else {
        accepted = download->setInfo(info);
    }
    // A download that refuses its record is destroyed on return by its unique_ptr.
    if (!accepted)
        return nullptr;
    return download;
}

bool DownloadsSimpleFactory::isModuleAvailable(const QString& moduleUid)
{
    return m_tools->containsModule(moduleUid);
}
