#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"

#include "inet/qt/download/moduleentry/abstractdownloadmoduleentry.h"
#include "qtapplogstream.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLibrary>

namespace {

using SharedLibsModuleEntry = AbstractDownloadsModulesProvider* (*)(int);

} // namespace

AbstractDownloadsModulesInSharedLibsCollection::AbstractDownloadsModulesInSharedLibsCollection(QString folder)
    : m_folder(std::move(folder))
{
}

AbstractDownloadsModulesInSharedLibsCollection::~AbstractDownloadsModulesInSharedLibsCollection() = default;

QList<AbstractDownloadsModulesProvider*> AbstractDownloadsModulesInSharedLibsCollection::providers()
{
    OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInSharedLibsCollection]: searching built-in modules...";
    const QString folder = m_folder.isEmpty() ? QCoreApplication::applicationDirPath() : m_folder;
    OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInSharedLibsCollection]: target folder: " << folder;

    QList<AbstractDownloadsModulesProvider*> result;
    QDirIterator it(folder, {QStringLiteral("*downloads*.so")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        const QString fileName = it.fileName();
        AbstractDownloadsModulesProvider* provider = nullptr;
        QString loadError;
        {
            // The absolute path: a bare name would be looked up in the system's
            // library paths, which do not hold the program's folder.
            QLibrary library(it.filePath());
            if (library.load()) {
                if (auto entry = reinterpret_cast<SharedLibsModuleEntry>(library.resolve("downloadsModuleEntry")))
                    provider = entry(kDownloadsModuleApiVersion);
            } else {
                loadError = library.errorString();
            }
            // The QLibrary object goes; the library stays loaded.
        }
        OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInSharedLibsCollection]: " << fileName << ": "
                        << (provider ? "YES" : "NO");
        if (provider)
            result.append(provider);
        else if (!loadError.isEmpty())
            OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInSharedLibsCollection]: " << fileName
                            << ": load error: " << loadError;
    }
    return result;
}
