#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

// The module of fragmented resources: its downloads are made by other
// downloads, by uid, and given their fragments as init data.
class FragmentDownloadsModule : public AbstractDownloadModule
{
public:
    // The module keeps no state; `state` is ignored.
    explicit FragmentDownloadsModule(const QByteArray& state = QByteArray(), QObject* parent = nullptr);
    ~FragmentDownloadsModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    int supportedSourceCheckPriority() override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
};
