#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

// The module of local-file copies: every file URL with a path, at the lowest
// priority so any other module claiming the URL wins.
class FsDownloadsModule : public AbstractDownloadModule
{
public:
    // The module keeps no state; `state` is ignored.
    explicit FsDownloadsModule(const QByteArray& state = QByteArray(), QObject* parent = nullptr);
    ~FsDownloadsModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    int supportedSourceCheckPriority() override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
};
