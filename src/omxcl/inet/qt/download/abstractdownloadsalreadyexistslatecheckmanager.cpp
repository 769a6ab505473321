/*
 * Runs the duplicate check for a download that is already in the manager's pack when its build
 * ends. The build's end forbids the start and begins the check; the check's end either removes the
 * download or lifts the ban and perhaps starts it. m_checks marks the ids awaiting an answer and
 * gathers older duplicates whose files are missing; signals about other ids are ignored.
 */
#include "inet/qt/download/abstractdownloadsalreadyexistslatecheckmanager.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractfinaldownloadbuilder.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"

namespace {

// These bits must agree with kCreateAutoStartFlag and kCreateKeepStoppedFlag in
// AbstractDownloadsCreateHelper, which sets them in the same flags field.
constexpr quint64 kLateCheckAutoStartFlag = 0x4;
constexpr quint64 kLateCheckKeepStoppedFlag = 0x20;

} // namespace

AbstractDownloadsAlreadyExistsLateCheckManager::AbstractDownloadsAlreadyExistsLateCheckManager(
    QSharedPointer<AbstractDownloadAlreadyExistsCheckManager> checkManager,
    QSharedPointer<AbstractDownloadsManager> downloadsManager, QSharedPointer<AbstractFinalDownloadBuilder> finalBuilder,
    QObject* parent)
    : QObject(parent), m_checkManager(std::move(checkManager)), m_downloadsManager(std::move(downloadsManager)),
      m_finalBuilder(std::move(finalBuilder))
{
    using Self = AbstractDownloadsAlreadyExistsLateCheckManager;
    if (m_checkManager) {
        connect(m_checkManager.data(), &AbstractDownloadAlreadyExistsCheckManager::checkFinished, this,
                &Self::onCheckFinished);
        connect(m_checkManager.data(), &AbstractDownloadAlreadyExistsCheckManager::ignoredDownloadsWithMissingFiles,
                this, &Self::onIgnoredDownloadsWithMissingFiles);
    }
    if (m_finalBuilder)
        connect(m_finalBuilder.data(), &AbstractFinalDownloadBuilder::finished, this,
                [this](QSharedPointer<AbstractDownload> d, QSharedPointer<CreatingDownloadAccompanyingInfo>) {
                    onDownloadBuildFinished(d);
                });
}

AbstractDownloadsAlreadyExistsLateCheckManager::~AbstractDownloadsAlreadyExistsLateCheckManager() = default;

QSharedPointer<AbstractDownload> AbstractDownloadsAlreadyExistsLateCheckManager::liveDownload(qint64 id) const
{
    if (!m_downloadsManager || !m_downloadsManager->pack())
        return {};
    return m_downloadsManager->pack()->download(id);
}

void AbstractDownloadsAlreadyExistsLateCheckManager::onDownloadBuildFinished(QSharedPointer<AbstractDownload> d)
{
    if (!d || !m_checkManager || !liveDownload(d->id()))
        return; // not added yet: build-and-add checks its own downloads
    const qint64 id = d->id();
    // The ban comes first so that the download cannot start while the answer is open. The entry
    // must also exist before check(), because the result slots look the id up, even if the answer
    // comes at once.
    m_downloadsManager->setDownloadForbiddenToStart(id, true, true);
    m_checks.insert(id, {});
    m_checkManager->check(d);
}

void AbstractDownloadsAlreadyExistsLateCheckManager::onIgnoredDownloadsWithMissingFiles(
    QSharedPointer<AbstractDownload> newDownload, QList<qint64> downloadsIds)
{
    if (!newDownload)
        return;
    const auto it = m_checks.find(newDownload->id());
    if (it != m_checks.end())
        it.value().append(downloadsIds);
}

void AbstractDownloadsAlreadyExistsLateCheckManager::onCheckFinished(QSharedPointer<AbstractDownload> newDownload,
                                                                     bool abortDownload)
{
    if (!newDownload)
        return;
    const qint64 id = newDownload->id();
    const auto it = m_checks.find(id);
    if (it == m_checks.end())
        return;
    // The list is copied because erasing invalidates the iterator, and the entry is gone before
    // the calls below can lead back here.
    const QList<qint64> missing = it.value();
    m_checks.erase(it);
    if (abortDownload) {
        m_downloadsManager->removeDownloads({id}, QStringLiteral("aborted: already exists"));
        return;
    }
    // Records with missing files go only now that the new download is kept; after an abort they
    // stay.
    if (!missing.isEmpty())
        m_downloadsManager->removeDownloads(missing, QStringLiteral("already exists"));
    // The download may have been removed while the check ran, so it is looked up afresh.
    const QSharedPointer<AbstractDownload> live = liveDownload(id);
    if (!live)
        return;
    m_downloadsManager->setDownloadForbiddenToStart(id, false, true);
    const quint64 flags = live->info().flags;
    // With either bit set it is not started here: flags of 0x8 lead to a start, 0xC or 0x28 do
    // not.
    if (!live->isRunning() && !(flags & (kLateCheckAutoStartFlag | kLateCheckKeepStoppedFlag)))
        m_downloadsManager->doDownloadCommand(id, AdcStart, true);
}
