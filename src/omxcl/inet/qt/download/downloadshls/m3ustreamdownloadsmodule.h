#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

// Makes HLS media-playlist downloads. It claims no URL: its downloads come from
// a parent's init data or from a web download that turned out to be a playlist.
class M3UStreamDownloadsModule : public AbstractDownloadModule
{
public:
    explicit M3UStreamDownloadsModule(QObject* parent = nullptr);
    ~M3UStreamDownloadsModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    int supportedSourceCheckPriority() override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
    QStringList dependsByModules() const override;
    bool isPossiblySupportedSource(const AbstractDownload* download) override;
    // "adSegmentsSiteDomain" and "adSegmentsTitlePrefix": both empty by default, so nothing is skipped.
    void setCustomOption(const QString& name, const QVariant& value) override;

private:
    QString m_adSiteDomain;
    QString m_adTitlePrefix;
};
