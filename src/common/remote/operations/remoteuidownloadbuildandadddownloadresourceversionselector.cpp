/*
 * Offers the resource versions of one download and passes on the user's choice.
 * setSelectedVersion() just sends the wish, and selectedVersion() keeps returning the old index
 * until handleResponse() takes in the engine's answer.
 */
#include "remoteuidownloadbuildandadddownloadresourceversionselector.h"

RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector::RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector(
    qint64 requestId, int downloadIndex, QList<UiResourceVersion> versions, int selected, QObject* parent)
    : AbstractUiDownloadResourceVersionSelector(parent), m_requestId(requestId), m_downloadIndex(downloadIndex),
      m_versions(std::move(versions)), m_selected(selected)
{
}

AbstractDownloadsUi::FileType RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector::fileType(int index)
{
    // value() gives a default-built version for an index outside the list, so a bad index is
    // harmless here.
    return AbstractDownloadsUi::FileType(m_versions.value(index).fileType);
}

void RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector::setSelectedVersion(int index)
{
    emit sendRequest({{QStringLiteral("name"), QStringLiteral("uiDownloadBuildAndAdd")},
                      {QStringLiteral("reason"), QStringLiteral("setSelectedResourceVersion")},
                      {QStringLiteral("id"), qlonglong(m_requestId)},
                      {QStringLiteral("downloadIndex"), m_downloadIndex},
                      {QStringLiteral("index"), index}});
}

bool RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector::handleResponse(const QVariantHash& message)
{
    if (message.value(QStringLiteral("reason")).toString() != QLatin1String("selectedResourceVersionChanged"))
        return false;
    const int index = message.value(QStringLiteral("index")).toInt();
    // exchange() stores the new index and returns the old one in a single step. Going from 0 to 2
    // emits the signal; a second confirmation of 2 does not.
    if (m_selected.exchange(index) != index)
        emit selectedVersionChanged();
    return true;
}
