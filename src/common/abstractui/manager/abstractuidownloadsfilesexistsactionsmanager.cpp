/*
 * Keeps the open file-exists questions in m_pending, one list per download, and shows one at a
 * time through m_currentRequest. Questions enter through onFileExistsActionRequired, both those
 * already waiting at construction and later ones. They leave when submitAction answers them or
 * when onFileExistsActionApplied reports them settled. Once the shown question is settled,
 * showNext picks the following one. The downloads manager may call back while it is being
 * answered, so questions are taken out of m_pending before each call to it.
 */
#include "manager/abstractuidownloadsfilesexistsactionsmanager.h"

#include "abstractuierror.h"
#include "download/abstractuidownloadinfo.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "manager/abstractuidownloadfileexistsactionrequest.h"
#include "manager/abstractuidownloadsmanager.h"

#include <memory>
#include <vector>

AbstractUiDownloadsFilesExistsActionsManager::AbstractUiDownloadsFilesExistsActionsManager(
    QSharedPointer<AbstractUiDownloadsManager> downloadsManager,
    QSharedPointer<AbstractUiDownloadsInfos> downloadsInfos, QObject* parent)
    : QObject(parent), m_downloadsManager(std::move(downloadsManager)), m_downloadsInfos(std::move(downloadsInfos))
{
    // Without a downloads manager no question ever enters m_pending, so submitAction never gets as
    // far as the unchecked calls on the pointer.
    if (!m_downloadsManager)
        return;
    connect(m_downloadsManager.data(), &AbstractUiDownloadsManager::fileExistsActionRequired, this,
            &AbstractUiDownloadsFilesExistsActionsManager::onFileExistsActionRequired);
    // Direct: the error object lives only while the signal is delivered.
    connect(m_downloadsManager.data(), &AbstractUiDownloadsManager::fileExistsActionApplied, this,
            &AbstractUiDownloadsFilesExistsActionsManager::onFileExistsActionApplied, Qt::DirectConnection);

    // The items come without a parent, so this vector owns them and frees them when the
    // constructor ends. All are fetched before the first is handled.
    std::vector<std::unique_ptr<AbstractUiDownloadFileExistsActionRequest>> open;
    for (int i = 0; i < m_downloadsManager->pendingFileExistsActionRequiredCount(); ++i) {
        if (auto* item = m_downloadsManager->pendingFileExistsActionRequiredItem(i))
            open.emplace_back(item);
    }
    for (const auto& item : open)
        onFileExistsActionRequired(item->downloadId(), item->fileIndex(), item->files());
}

AbstractUiDownloadsFilesExistsActionsManager::~AbstractUiDownloadsFilesExistsActionsManager() = default;

void AbstractUiDownloadsFilesExistsActionsManager::onFileExistsActionRequired(qint64 downloadId, int fileIndex,
                                                                              QStringList files)
{
    // A question is listed even when it is shown at once: it stays in m_pending until it is
    // answered or applied, and showNext finds it by that list.
    m_pending[downloadId].append({fileIndex, files});
    if (m_currentRequest || m_answering)
        return;
    show(downloadId, {fileIndex, files});
}

void AbstractUiDownloadsFilesExistsActionsManager::show(qint64 downloadId, const Question& question)
{
    m_currentRequest = new AbstractUiDownloadFileExistsActionRequest(downloadId, question.fileIndex,
                                                                     question.files, this);
    // Emitted after the member is set, so that a slot calling pendingRequest() already gets this
    // question.
    emit actionRequired(downloadId, question.fileIndex, question.files);
}

void AbstractUiDownloadsFilesExistsActionsManager::showNext(qint64 answeredDownloadId)
{
    delete m_currentRequest;
    m_currentRequest = nullptr;
    if (m_pending.isEmpty())
        return;
    // The download just answered goes first, so its questions come in a row; otherwise any
    // download may be next, as a hash has no set order. With files 0 and 2 of download 5 and file
    // 1 of download 9 waiting, answering file 0 brings up file 2 of download 5 before download 9.
    auto it = m_pending.constFind(answeredDownloadId);
    if (it == m_pending.constEnd())
        it = m_pending.constBegin();
    const qint64 id = it.key();
    const Question question = it->first();
    show(id, question);
}

void AbstractUiDownloadsFilesExistsActionsManager::submitAction(qint64 downloadId, int fileIndex,
                                                                AbstractDownloadsUi::DownloadFileExistsAction action,
                                                                bool rememberChoiceForThisDownload)
{
    // A value from QML that is no answer leaves the question open.
    if (action < AbstractDownloadsUi::DfeaRename || action > AbstractDownloadsUi::DfeaAbort)
        return;
    if (!m_pending.contains(downloadId)) {
        // No question of this download is open any more, so no answer is sent; whatever still
        // waits is shown.
        showNext(downloadId);
        return;
    }
    // The shown question is answered now: an engine that applies the answer
    // at once (or asks again) must not find it still shown.
    delete m_currentRequest;
    m_currentRequest = nullptr;
    m_answering = true;
    answer(downloadId, fileIndex, action, rememberChoiceForThisDownload);
    m_answering = false;
    showNext(downloadId);
}

void AbstractUiDownloadsFilesExistsActionsManager::answer(qint64 downloadId, int fileIndex,
                                                          AbstractDownloadsUi::DownloadFileExistsAction action,
                                                          bool rememberChoiceForThisDownload)
{
    // Only rename and overwrite are stored as the download's lasting reaction. Another remembered
    // action still answers all its open questions, but leaves no setting behind.
    const bool remembersReaction = rememberChoiceForThisDownload &&
                                   (action == AbstractDownloadsUi::DfeaRename ||
                                    action == AbstractDownloadsUi::DfeaOverwrite);
    if (remembersReaction) {
        AbstractUiDownloadInfo* info = m_downloadsInfos ? m_downloadsInfos->info(downloadId) : nullptr;
        if (!info) {
            // Without an info object the download's questions are dropped and no answer is sent.
            m_pending.remove(downloadId);
            return;
        }
        info->setExistingFileReaction(action == AbstractDownloadsUi::DfeaRename ? AbstractDownloadsUi::DefrRename
                                                                                : AbstractDownloadsUi::DefrOverwrite);
    }
    // An abort goes to all open questions of the download, even when the choice is not to be
    // remembered.
    if (action == AbstractDownloadsUi::DfeaAbort || rememberChoiceForThisDownload) {
        answerAll(downloadId, action);
        return;
    }
    auto& questions = m_pending[downloadId];
    questions.removeFirst();
    if (questions.isEmpty())
        m_pending.remove(downloadId);
    // Comes last, when the list is already up to date: a question raised inside this call becomes
    // a new entry and is not removed with the old one.
    m_downloadsManager->fileExistsAction(downloadId, fileIndex, action);
}

void AbstractUiDownloadsFilesExistsActionsManager::answerAll(qint64 downloadId,
                                                             AbstractDownloadsUi::DownloadFileExistsAction action)
{
    // An answer may bring new questions of the download at once (a direct connection).
    while (m_pending.contains(downloadId)) {
        // The entry is taken out whole, so callbacks that change m_pending during the calls cannot
        // disturb the list being walked.
        const QList<Question> questions = m_pending.take(downloadId);
        for (const Question& q : questions)
            m_downloadsManager->fileExistsAction(downloadId, q.fileIndex, action);
    }
}

void AbstractUiDownloadsFilesExistsActionsManager::onFileExistsActionApplied(
    qint64 downloadId, int fileIndex, AbstractDownloadsUi::DownloadFileExistsAction action, AbstractUiError* error)
{
    // After an answer from submitAction the entry is usually gone already and nothing is found
    // here. One report settles one question: with files 0, 2 and 0 listed, a report for file 0
    // leaves 2 and 0.
    auto it = m_pending.find(downloadId);
    if (it != m_pending.end()) {
        for (qsizetype i = 0; i < it->size(); ++i) {
            if (it->at(i).fileIndex == fileIndex) {
                it->removeAt(i);
                break;
            }
        }
        if (it->isEmpty())
            m_pending.erase(it);
    }
    emit actionApplied(downloadId, fileIndex, action, error);
    // submitAction clears the shown question itself; this covers one that was applied while still
    // shown and must make way for the next.
    if (m_currentRequest && m_currentRequest->downloadId() == downloadId && m_currentRequest->fileIndex() == fileIndex)
        showNext(downloadId);
}
