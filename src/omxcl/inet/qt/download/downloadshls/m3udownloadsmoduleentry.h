#pragma once

#include "inet/qt/download/moduleentry/abstractdownloadmoduleentry.h"

// The library's entry: the HLS module uids and their modules.
class M3UDownloadsModuleEntry : public AbstractDownloadModuleEntry
{
public:
    QList<QString> uniqueIds() const override;
    // Case-sensitive; another uid gets nothing. The state is not used.
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                         QObject* parent) const override;
};
