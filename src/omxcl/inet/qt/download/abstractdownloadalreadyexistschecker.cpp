#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"

AbstractDownloadAlreadyExistsChecker::AbstractDownloadAlreadyExistsChecker(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper, QObject* parent)
    : QObject(parent), m_infosKeeper(std::move(infosKeeper)), m_runTimeInfosKeeper(std::move(runTimeInfosKeeper))
{
    AbstractDownloadPersistentInfoSortByPlusOrder byId;
    byId.sortBy = AdpiSortById;
    byId.order = 0;
    m_sorted = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
        m_infosKeeper, m_runTimeInfosKeeper, nullptr, nullptr, false, byId, nullptr, quint8(0));
}

AbstractDownloadAlreadyExistsChecker::~AbstractDownloadAlreadyExistsChecker() = default;

AbstractDownloadAlreadyExistsChecker::CheckResult AbstractDownloadAlreadyExistsChecker::check(
    const QSharedPointer<AbstractDownload>& newDownload, bool ignoreWithMissingFiles) const
{
    CheckResult result;
    if (!newDownload)
        return result;
    const qint64 newId = newDownload->id();
    QList<std::pair<qint64, CompareDownloadsResult>> duplicates;
    {
        const auto lock = m_sorted->readLock();
        for (const AbstractDownloadsSortedPersistentInfos::Item& item : m_sorted->items()) {
            if (item.id >= newId || !item.info.info())
                continue;
            const CompareDownloadsResult answer = newDownload->compareDownloads(*item.info.info());
            if (answer == CdrSameByGuid || answer == CdrSameByGuid2)
                duplicates.append({item.id, answer});
            if (!ignoreWithMissingFiles && !duplicates.isEmpty())
                break;
        }
    }
    // The run-time records are read after the persistent lock is released:
    // no second lock is taken under the first.
    for (const auto& [id, answer] : std::as_const(duplicates)) {
        if (ignoreWithMissingFiles && m_runTimeInfosKeeper
            && (m_runTimeInfosKeeper->info(id).flags & AbstractDownloadRunTimeInfo::FlagMissingFiles)) {
            result.downloadsWithMissingFiles.append(id);
            continue;
        }
        result.existingId = id;
        result.compareResult = answer;
        break;
    }
    return result;
}
