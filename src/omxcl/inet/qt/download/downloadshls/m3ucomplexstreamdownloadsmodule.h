#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

// Makes downloads of master playlists whose variants need a separate audio
// rendition. Like the media-playlist module it claims no URL.
class M3UComplexStreamDownloadsModule : public AbstractDownloadModule
{
public:
    explicit M3UComplexStreamDownloadsModule(QObject* parent = nullptr);
    ~M3UComplexStreamDownloadsModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    int supportedSourceCheckPriority() override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
    QStringList dependsByModules() const override;
    bool isPossiblySupportedSource(const AbstractDownload* download) override;
};
