#pragma once

#include "inet/qt/download/abstractdownloadsmodulesproviderscollection.h"

#include <QString>
#include <thread>

// The providers of the module libraries ("*downloads*.so") in one folder, the
// program's own unless another is given; sub-folders are not searched. Every
// call scans anew; loaded libraries stay loaded, so their providers stay valid.
class AbstractDownloadsModulesInSharedLibsCollection : public AbstractDownloadsModulesProvidersCollection
{
public:
    explicit AbstractDownloadsModulesInSharedLibsCollection(QString folder = {});
    ~AbstractDownloadsModulesInSharedLibsCollection() override;

    QList<AbstractDownloadsModulesProvider*> providers() override;
    // Loads the folder's libraries in a thread of its own, without calling their entries:
    // the dynamic linker's work then overlaps what the program does before it asks for
    // the providers (the database's set-up). providers() and the destructor wait for it.
    void loadAhead();

private:
    QString folder() const;
    QStringList libraryPaths() const;
    void waitForLoadAhead();

    QString m_folder;
    std::thread m_loadAhead;
};
