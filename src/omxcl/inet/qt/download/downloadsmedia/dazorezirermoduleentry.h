#pragma once

#include "abstractdownloadmoduleentry.h"

// The loader opens this library like any downloads library; the modules built
// on it live in the script plug-in library, so this entry offers none.
class DaZorezirerModuleEntry : public AbstractDownloadModuleEntry
{
public:
    DaZorezirerModuleEntry() = default;
    ~DaZorezirerModuleEntry() override = default;

    QList<QString> uniqueIds() const override { return {}; }
    std::unique_ptr<AbstractDownloadModule> createModule(const QString&, const QByteArray&, QObject*) const override
    {
        return nullptr;
    }
};
