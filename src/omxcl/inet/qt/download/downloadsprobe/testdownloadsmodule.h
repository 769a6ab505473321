#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

// The module of test downloads: URLs of the exact scheme "test".
class TestDownloadsModule : public AbstractDownloadModule
{
public:
    // The module keeps no state; `state` is ignored.
    explicit TestDownloadsModule(const QByteArray& state = QByteArray(), QObject* parent = nullptr);
    ~TestDownloadsModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
};
