/*
 * Makes download objects out of records. createDownloadsFromSource() passes the records of a
 * source through createDownload(), which fills in defaults, marks children, finds a module and
 * hands the record to the new object. setupChildDownloads() then works on the finished objects,
 * giving parent and children one folder, and addChildIds() notes the children in the parent. The
 * parent must have its title and destination before that setup.
 */
#include "inet/qt/download/abstractdownloadscreatehelper.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractnewdownloadssource.h"
#include "qtapplogstream.h"
#include "qt/misc/abstracturlchecker.h"
#include "qt/misc/sanitizefilename.h"

#include <QUuid>
#include <algorithm>

namespace {

constexpr quint64 kCreateAutoStartFlag = 0x4;
constexpr quint64 kCreateNewDownloadFlag = 0x8;
constexpr quint64 kCreateKeepStoppedFlag = 0x20;

} // namespace

AbstractDownloadsCreateHelper::AbstractDownloadsCreateHelper(QSharedPointer<IdCounter> idCounter,
                                                             QSharedPointer<AbstractDownloadsModulesTools> modulesTools,
                                                             QSharedPointer<AbstractUrlChecker> urlChecker,
                                                             QObject* parent)
    : QObject(parent), m_idCounter(std::move(idCounter)), m_modulesTools(std::move(modulesTools)),
      m_urlChecker(std::move(urlChecker))
{
}

AbstractDownloadsCreateHelper::~AbstractDownloadsCreateHelper() = default;

QSharedPointer<AbstractDownload> AbstractDownloadsCreateHelper::createDownload(qint64 id,
                                                                               AbstractDownloadPersistentInfo info,
                                                                               qint64 parentId, AbstractError& error)
{
    // With no order given the id serves, so id 57 gets order 57; as ids count up, newer downloads
    // follow older ones.
    if (info.order == -1)
        info.order = id;
    // UTC, as the table's rows read back; no time-zone look-up per add or per write.
    info.creationTime = QDateTime::currentDateTimeUtc();
    if (info.uuid.isNull())
        info.uuid = QUuid::createUuid();
    // A child's flags of 0 become 0xC, but 0x20 becomes 0x28: a child to be kept stopped gets no
    // auto-start. With -1 the record's own parent id stays as it is.
    if (parentId != -1) {
        info.parentDownloadId = parentId;
        if (!(info.flags & kCreateKeepStoppedFlag))
            info.flags |= kCreateAutoStartFlag;
        info.flags |= kCreateNewDownloadFlag;
    }

    if (info.moduleUid.isEmpty()) {
        if (m_urlChecker) {
            const AbstractError refused = m_urlChecker->check(info.source.url, true);
            if (refused.isError()) {
                error = refused;
                return {};
            }
        }
        QUrl rewrittenUrl;
        const QStringList uids = m_modulesTools->modulesForUrl(info.source.url, rewrittenUrl);
        if (uids.isEmpty()) {
            error = AbstractError(1, "AbstractDownloadsCreateHelperError", OMX_SOURCE);
            return {};
        }
        // The first uid wins; the record's URL changes only if the look-up supplied a valid
        // replacement.
        info.moduleUid = uids.first();
        if (rewrittenUrl.isValid())
            info.source.setUrl(rewrittenUrl);
    }

    // The object is released through deleteLater, also when setInfo refuses the record and the
    // pointer is dropped on return. A missing object and a refused record give the same error.
    QSharedPointer<AbstractDownload> download(m_modulesTools->createDownload(id, info.moduleUid, nullptr).release(),
                                              &QObject::deleteLater);
    if (download && download->setInfo(info))
        return download;
    error = genericError(2, OMX_SOURCE);
    return {};
}

QList<QSharedPointer<AbstractDownload>> AbstractDownloadsCreateHelper::createDownloadsFromSource(
    const AbstractDownload* d, AbstractError& error)
{
    // Having no source is not a failure: error is cleared and the list is empty.
    const QSharedPointer<AbstractNewDownloadsSource> source = d->newDownloadsSource();
    if (!source) {
        error = AbstractError();
        return {};
    }
    QList<QSharedPointer<AbstractDownload>> result;
    for (const AbstractDownloadPersistentInfo& record : source->takeDownloads().downloads) {
        // An id taken for a record that fails is not handed out again.
        const qint64 newId = m_idCounter->fetch_add(1);
        // A failed record is left out and the rest go on, so error may be set beside a non-empty
        // result: ids 10, 11 and 12 with 11 failing give 10 and 12.
        if (auto child = createDownload(newId, record, d->id(), error))
            result.append(child);
    }
    return result;
}

void AbstractDownloadsCreateHelper::setupChildDownloads(QSharedPointer<AbstractDownload> parent,
                                                        QList<QSharedPointer<AbstractDownload>> children,
                                                        bool addChildIds)
{
    AbstractDownloadPersistentInfo parentInfo = parent->info();
    QString folder = parentInfo.destination.path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // A path of /data and the title Show give /data/Show. The result is written back to the
    // parent, so a second call would nest the folder once more; call this once per parent.
    folder += sanitizeFileName(parentInfo.title, true, QString());
    parentInfo.destination.path = folder;
    parent->updateInfoFields(parentInfo, AbstractDownloadPersistentInfo::Destination, BfumSet);

    const bool keepStopped = parentInfo.flags & kCreateKeepStoppedFlag;
    for (const auto& child : children) {
        AbstractDownloadPersistentInfo childInfo = child->info();
        childInfo.destination.path = folder;
        qint64 mask = AbstractDownloadPersistentInfo::Destination;
        if (keepStopped) {
            // This takes back the auto-start bit that createDownload may have given the child: 0xC
            // becomes 0x28. The flags join the mask only here, so otherwise they are not written.
            childInfo.flags = (childInfo.flags & ~kCreateAutoStartFlag) | kCreateKeepStoppedFlag;
            mask |= AbstractDownloadPersistentInfo::Flags;
        }
        child->updateInfoFields(childInfo, mask, BfumSet);
    }
    if (addChildIds)
        this->addChildIds(parent, children);
}

void AbstractDownloadsCreateHelper::addChildIds(QSharedPointer<AbstractDownload> parent,
                                                QList<QSharedPointer<AbstractDownload>> children)
{
    AbstractDownloadPersistentInfo info = parent->info();
    for (const auto& child : children)
        info.rarelySet.edit().childrenDownloadsIds.append(child->id());
    // Ids already stored are kept and the whole list is sorted again: 4 and 9 with a new 7 give 4,
    // 7, 9.
    std::sort(info.rarelySet.edit().childrenDownloadsIds.begin(), info.rarelySet.edit().childrenDownloadsIds.end());
    parent->updateInfoFields(info, AbstractDownloadPersistentInfo::ChildrenDownloadsIds, BfumSet);
}
