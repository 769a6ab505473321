#pragma once

#include "inet/qt/download/abstractdownloadsmodulesproviderscollection.h"

#include <QString>

// The providers of the module libraries ("*downloads*.so") in one folder, the
// program's own unless another is given; sub-folders are not searched. Every
// call scans anew; loaded libraries stay loaded, so their providers stay valid.
class AbstractDownloadsModulesInSharedLibsCollection : public AbstractDownloadsModulesProvidersCollection
{
public:
    explicit AbstractDownloadsModulesInSharedLibsCollection(QString folder = {});
    ~AbstractDownloadsModulesInSharedLibsCollection() override;

    QList<AbstractDownloadsModulesProvider*> providers() override;

private:
    QString m_folder;
};
