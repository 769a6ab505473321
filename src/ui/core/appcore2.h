#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractDownloadsModules;
class AppCore;
class ComplexDependencyManager;

// The module "AppCore2": the composite through which plug-ins and the user
// interface install and find the Python and Deno runtimes.
class AppCore2 : public QtAbstractModule
{
    Q_OBJECT
public:
    AppCore2(QSharedPointer<AppCore> appCore, QSharedPointer<AbstractDownloadsModules> downloadsModules,
             QObject* parent = nullptr);
    ~AppCore2() override;

    void initialize(bool init) override;

    // Empty when neither runtime manager exists.
    QSharedPointer<ComplexDependencyManager> dependencyManager() const { return m_dependencyManager; }

private:
    QSharedPointer<ComplexDependencyManager> m_dependencyManager;
    QSharedPointer<AppCore> m_appCore;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
};
