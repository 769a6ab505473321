/*
 * Finds the module libraries in one folder, loads each and asks its exported entry function for a
 * provider. loadAhead may first load the same libraries on a separate thread; providers() joins
 * that thread, then scans and loads again, which is cheap for a library already in the process,
 * and only then calls the entries. The entries therefore run in the thread that calls providers().
 */
#include "inet/qt/download/abstractdownloadsmodulesinsharedlibscollection.h"

#include "inet/qt/download/moduleentry/abstractdownloadmoduleentry.h"
#include "qtapplogstream.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibrary>

namespace {

using SharedLibsModuleEntry = AbstractDownloadsModulesProvider* (*)(int);

} // namespace

AbstractDownloadsModulesInSharedLibsCollection::AbstractDownloadsModulesInSharedLibsCollection(QString folder)
    : m_folder(std::move(folder))
{
}

AbstractDownloadsModulesInSharedLibsCollection::~AbstractDownloadsModulesInSharedLibsCollection()
{
    // Destroying a std::thread that is still joinable ends the program, so it is joined here.
    waitForLoadAhead();
}

QString AbstractDownloadsModulesInSharedLibsCollection::folder() const
{
    return m_folder.isEmpty() ? QCoreApplication::applicationDirPath() : m_folder;
}

QStringList AbstractDownloadsModulesInSharedLibsCollection::libraryPaths() const
{
    QStringList paths;
    // The pattern is matched against the whole file name, so a versioned name ending in ".so.1" is
    // not picked up. The iterator gives no fixed order.
    QDirIterator it(folder(), {QStringLiteral("*downloads*.so")}, QDir::Files);
    while (it.hasNext())
        paths.append(it.next());
    return paths;
}

void AbstractDownloadsModulesInSharedLibsCollection::loadAhead()
{
    // A thread that has finished but was not joined is still joinable, so a repeated call does
    // nothing until waitForLoadAhead has run.
    if (m_loadAhead.joinable())
        return;
    // The paths are gathered in the calling thread and moved into the lambda, so the new thread
    // touches no member of this object.
    m_loadAhead = std::thread([paths = libraryPaths()] {
        // A library that fails here fails again in providers(), which tells why.
        for (const QString& path : paths)
            QLibrary(path).load();
    });
}

void AbstractDownloadsModulesInSharedLibsCollection::waitForLoadAhead()
{
    if (m_loadAhead.joinable())
        m_loadAhead.join();
}

QList<AbstractDownloadsModulesProvider*> AbstractDownloadsModulesInSharedLibsCollection::providers()
{
    waitForLoadAhead();
    OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInSharedLibsCollection]: searching built-in modules...";
    OMX_LOG_DEFAULT << "[AbstractDownloadsModulesInSharedLibsCollection]: target folder: " << folder();

    QList<AbstractDownloadsModulesProvider*> result;
    for (const QString& path : libraryPaths()) {
        const QString fileName = QFileInfo(path).fileName();
        AbstractDownloadsModulesProvider* provider = nullptr;
        QString loadError;
        {
            // The absolute path: a bare name would be looked up in the system's
            // library paths, which do not hold the program's folder.
            QLibrary library(path);
            if (library.load()) {
                // A library without this symbol, or whose entry returns null, leaves loadError
                // empty: the log then says NO without a reason.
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
