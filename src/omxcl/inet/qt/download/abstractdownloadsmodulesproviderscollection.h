#pragma once

#include <QList>

class AbstractDownloadsModulesProvider;

// A source of module providers, such as the module libraries of a folder.
class AbstractDownloadsModulesProvidersCollection
{
public:
    virtual ~AbstractDownloadsModulesProvidersCollection() = default;
    virtual QList<AbstractDownloadsModulesProvider*> providers() = 0;
};
