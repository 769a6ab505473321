/*
 * Creates downloads for one fixed module through the modules tools, numbering them from a counter
 * it shares with its creator.
 */
#include "inet/qt/download/standarddownloadfactory2.h"

#include "inet/qt/download/abstractdownloadsmodulestools.h"

StandardDownloadFactory2::StandardDownloadFactory2(QSharedPointer<AbstractDownloadsModulesTools> tools,
                                                   QString moduleUid,
                                                   QSharedPointer<DownloadsSimpleFactory::IdCounter> downloadIdCounter,
                                                   QObject* parent)
    : AbstractDownloadFactory(parent),
      m_tools(std::move(tools)),
      m_moduleUid(std::move(moduleUid)),
      m_downloadIdCounter(std::move(downloadIdCounter))
{
}

StandardDownloadFactory2::~StandardDownloadFactory2() = default;

std::unique_ptr<AbstractDownload> StandardDownloadFactory2::create(QObject* parent)
{
    // Takes the value before the increment: a counter at 7 gives id 7 and moves to 8. The id is
    // spent even if no download results.
    const qint64 id = m_downloadIdCounter->fetch_add(1);
    return m_tools->createDownload(id, m_moduleUid, parent);
}
