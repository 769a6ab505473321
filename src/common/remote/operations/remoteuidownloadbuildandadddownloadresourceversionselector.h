#pragma once

#include <QList>
#include <QVariantHash>
#include <atomic>

#include "newdownloads/abstractuidownloadresourceversionselector.h"
#include "uiresourceversion.h"

// The versions of one download being built on a remote engine: the list the
// engine sent, and its choice, which changes only when the engine confirms.
class RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector : public AbstractUiDownloadResourceVersionSelector
{
    Q_OBJECT
public:
    RemoteUiDownloadBuildAndAddDownloadResourceVersionSelector(qint64 requestId, int downloadIndex,
                                                               QList<UiResourceVersion> versions, int selected,
                                                               QObject* parent = nullptr);

    int versionCount() override { return int(m_versions.size()); }
    AbstractDownloadsUi::FileType fileType(int index) override;
    QString format(int index) override { return m_versions.value(index).format; }
    QString quality(int index) override { return m_versions.value(index).quality; }
    // -1 outside the versions: no size.
    qlonglong size(int index) override { return index >= 0 && index < m_versions.size() ? m_versions.at(index).size : -1; }
    QString language(int index) override { return m_versions.value(index).language; }
    int fps(int index) override { return m_versions.value(index).fps; }
    int selectedVersion() override { return m_selected.load(); }
    void setSelectedVersion(int index) override;

    // Whether the message was the engine's confirmation of a choice.
    bool handleResponse(const QVariantHash& message);

signals:
    void sendRequest(QVariantHash h);

private:
    const qint64 m_requestId;
    const int m_downloadIndex;
    const QList<UiResourceVersion> m_versions;
    std::atomic<int> m_selected;
};
