/*
 * Passes merge questions from the peer to a local chooser and its answers back. Each question and
 * answer is identified by a pair of download ids, the new one and the existing one. processLx does
 * not wait for the user: the answer comes later through the chooser's choosen signal and leaves in
 * onChoosen.
 */
#include "lxipcremotedownloadsmergeoptionschooserserver.h"

#include "inet/qt/download/abstractdownloadsmergeoptionschooser.h"
#include "mergechoicepair.h"

LxIpcRemoteDownloadsMergeOptionsChooserServer::LxIpcRemoteDownloadsMergeOptionsChooserServer(
    QSharedPointer<AbstractDownloadsMergeOptionsChooser> chooser, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_chooser(std::move(chooser))
{
    connect(m_chooser.data(), &AbstractDownloadsMergeOptionsChooser::choosen, this,
            &LxIpcRemoteDownloadsMergeOptionsChooserServer::onChoosen);
}

void LxIpcRemoteDownloadsMergeOptionsChooserServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    // With other reasons gone, the else below can only mean "abortChoose".
    if (reason != QLatin1String("choose") && reason != QLatin1String("abortChoose"))
        return;
    // Both reasons need the pair, so it is read once; a message without a readable pair is
    // dropped, with no answer.
    const auto pair = MergeChoicePair::read(hash);
    if (!pair)
        return;
    if (reason == QLatin1String("choose")) {
        const auto choosen =
            AbstractDownloadMergeTaskOptions::fromVariantHash(hash.value(QStringLiteral("choosenOptions")).toHash());
        const auto all =
            AbstractDownloadMergeTaskOptions::fromVariantHash(hash.value(QStringLiteral("allOptions")).toHash());
        m_chooser->choose(pair->newDownloadId, pair->existingDownloadId, choosen, all);
    } else {
        m_chooser->abortChoose(pair->newDownloadId, pair->existingDownloadId);
    }
}

// Sends each choosen signal of the chooser, without checking that the peer asked about this pair.
// The options go along also when abort is true.
void LxIpcRemoteDownloadsMergeOptionsChooserServer::onChoosen(qint64 newDownloadId, qint64 existingDownloadId,
                                                              bool abort,
                                                              AbstractDownloadMergeTaskOptions choosenOptions)
{
    QVariantHash hash{{QStringLiteral("name"), QStringLiteral("downloadsMergeOptionsChooser")},
                      {QStringLiteral("reason"), QStringLiteral("choosen")},
                      {QStringLiteral("abort"), abort},
                      {QStringLiteral("choosenOptions"), choosenOptions.toVariantHash()}};
    // Adds the pair to the finished map, in the form MergeChoicePair::read takes it from, so the
    // peer can tell which question is answered.
    MergeChoicePair{newDownloadId, existingDownloadId}.writeTo(hash);
    emit sendLx(hash);
}
