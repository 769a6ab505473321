/*
 * Translates between the chooser interface and messages. choose() and abortChoose() emit a request
 * naming the id pair, and a "choosen" reply comes in through processResponse() and leaves as the
 * choosen signal. No state links the two directions, so a reply is not matched here against what
 * was asked.
 */
#include "remotedownloadsmergeoptionschooser.h"

#include "mergechoicepair.h"

namespace {
// Both requests are built here, so that they name the pair with the keys that
// MergeChoicePair::read expects.
QVariantHash message(const QString& reason, qint64 newDownloadId, qint64 existingDownloadId)
{
    QVariantHash hash{{QStringLiteral("name"), QStringLiteral("downloadsMergeOptionsChooser")},
                      {QStringLiteral("reason"), reason}};
    MergeChoicePair{newDownloadId, existingDownloadId}.writeTo(hash);
    return hash;
}
} // namespace

RemoteDownloadsMergeOptionsChooser::RemoteDownloadsMergeOptionsChooser(QObject* parent)
    : AbstractDownloadsMergeOptionsChooser(parent)
{
    AbstractDownloadMergeTaskOptions::registerMetaType();
}

void RemoteDownloadsMergeOptionsChooser::choose(qint64 newDownloadId, qint64 existingDownloadId,
                                                AbstractDownloadMergeTaskOptions choosenOptions,
                                                AbstractDownloadMergeTaskOptions allOptions)
{
    auto hash = message(QStringLiteral("choose"), newDownloadId, existingDownloadId);
    hash.insert(QStringLiteral("choosenOptions"), choosenOptions.toVariantHash());
    hash.insert(QStringLiteral("allOptions"), allOptions.toVariantHash());
    emit sendRequest(hash);
}

void RemoteDownloadsMergeOptionsChooser::abortChoose(qint64 newDownloadId, qint64 existingDownloadId)
{
    emit sendRequest(message(QStringLiteral("abortChoose"), newDownloadId, existingDownloadId));
}

void RemoteDownloadsMergeOptionsChooser::processResponse(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() != QLatin1String("choosen"))
        return;
    const auto pair = MergeChoicePair::read(hash);
    if (!pair)
        return;
    // Missing keys do not stop the reply: without "abort" it counts as not aborted, and without
    // "choosenOptions" the options are read from an empty hash.
    emit choosen(pair->newDownloadId, pair->existingDownloadId, hash.value(QStringLiteral("abort")).toBool(),
                 AbstractDownloadMergeTaskOptions::fromVariantHash(hash.value(QStringLiteral("choosenOptions")).toHash()));
}
