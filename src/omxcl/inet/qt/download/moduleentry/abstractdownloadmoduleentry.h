#pragma once

#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadsmodulesprovider.h"

#include <QString>
#include <memory>

// The module API version a library and the program must agree on; compared for equality.
inline constexpr int kDownloadsModuleApiVersion = 53;

// What downloadsModuleEntry returns; owned by the library, never by the program.
class AbstractDownloadModuleEntry : public AbstractDownloadsModulesProvider
{
public:
    AbstractDownloadModuleEntry() = default;
    ~AbstractDownloadModuleEntry() override = default;
};

// The entry of a library that offers one module class, made from (state, parent).
template <class Module>
class AbstractDownloadModuleStandardEntry : public AbstractDownloadModuleEntry
{
public:
    explicit AbstractDownloadModuleStandardEntry(const QString& uid) : m_uid(uid) {}
    ~AbstractDownloadModuleStandardEntry() override = default;

    QList<QString> uniqueIds() const override { return {m_uid}; }

    // A uid the library does not offer gets nothing, so the caller can tell libraries apart.
    std::unique_ptr<AbstractDownloadModule> createModule(const QString& uid, const QByteArray& state,
                                                         QObject* parent) const override
    {
        if (uid != m_uid)
            return nullptr;
        return std::make_unique<Module>(state, parent);
    }

private:
    QString m_uid;
};

// Defines the library's exported entry over an entry object built by `makeEntry`
// once, at the first call with the right version.
#define VLT_DOWNLOADS_MODULE_ENTRY(EntryType, ...)                                                              \
    extern "C" __attribute__((visibility("default"))) AbstractDownloadModuleEntry* downloadsModuleEntry(        \
        int apiVersion)                                                                                         \
    {                                                                                                           \
        if (apiVersion != kDownloadsModuleApiVersion)                                                           \
            return nullptr;                                                                                     \
        static EntryType entry{__VA_ARGS__};                                                                    \
        return &entry;                                                                                          \
    }
