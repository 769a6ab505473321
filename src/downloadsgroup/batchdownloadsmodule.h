#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

// The module of batch parents: made only by uid, it claims no URL.
class BatchDownloadsModule : public AbstractDownloadModule
{
public:
    // The module keeps no state; `state` is ignored.
    explicit BatchDownloadsModule(const QByteArray& state = QByteArray(), QObject* parent = nullptr);
    ~BatchDownloadsModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    int supportedSourceCheckPriority() override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
};
