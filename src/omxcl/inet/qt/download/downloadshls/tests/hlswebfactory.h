#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "inet/qt/download/moduleentry/abstractdownloadmoduleentry.h"
#include "testmodulelibrary.h"

#include <memory>

using HlsEntryFunction = AbstractDownloadModuleEntry* (*)(int);

inline HlsEntryFunction libraryEntry(const QString& name)
{
    return reinterpret_cast<HlsEntryFunction>(testModuleLibrary(name).resolve("downloadsModuleEntry"));
}

// The engine's factory over the real web module library, recording what it was asked for.
class WebModuleFactory : public AbstractDownloadsSimpleFactory
{
public:
    WebModuleFactory()
    {
        if (HlsEntryFunction entry = libraryEntry("downloadsweb"))
            m_web = entry(kDownloadsModuleApiVersion)->createModule("downloadsweb", {}, nullptr);
    }
    std::unique_ptr<AbstractDownload> createDownload(bool, const AbstractDownloadPersistentInfo& info,
                                                     AbstractError* error, const QString& moduleUid, qint64 id,
                                                     QObject* parent) override
    {
        created << info;
        const QString uid = moduleUid.isEmpty() ? info.moduleUid : moduleUid;
        if (!m_web || (!uid.isEmpty() && uid != "downloadsweb")) {
            if (error)
                *error = genericError(6, "factory");
            return nullptr;
        }
        auto d = m_web->createDownload(id, parent);
        d->setInfo(info);
        return d;
    }
    bool isModuleAvailable(const QString& uid) override { return uid == "downloadsweb"; }
    bool ready() const { return bool(m_web); }
    QList<AbstractDownloadPersistentInfo> created;

private:
    std::unique_ptr<AbstractDownloadModule> m_web;
};
