#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"

// The module of web downloads: every URL of a scheme libcurl fetches here.
class WwwDownloadsModule : public AbstractDownloadModule
{
    Q_OBJECT
public:
    // The module keeps no state of its own; `state` is ignored.
    explicit WwwDownloadsModule(const QByteArray& state = QByteArray(), QObject* parent = nullptr);
    ~WwwDownloadsModule() override;

    QString uniqueId() override;
    using AbstractDownloadModule::supportedSource;
    bool supportedSource(const QUrl& url) const override;
    std::unique_ptr<AbstractDownload> createDownload(qint64 id, QObject* parent) override;
    QList<ThirdPartyLibInfo> thirdPartyLibsInfos() const override;
};
