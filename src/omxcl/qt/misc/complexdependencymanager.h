/*
 * Declares a dependency manager made of other ones, so that code written against the abstract
 * interface can work with several sources of components at once.
 */
#pragma once

#include "qt/misc/abstractdependencymanager.h"

#include <QList>

// Asks its managers in the order they were added; the first that knows a
// component answers every question about it.
class ComplexDependencyManager : public AbstractDependencyManager
{
    Q_OBJECT
public:
    explicit ComplexDependencyManager(QObject* parent = nullptr);

    // A null manager is ignored.
    void addDependencyManager(const QSharedPointer<AbstractDependencyManager>& manager);

    bool isKnownDependency(const DependencyInfo& dependency) const override;
    bool checkDependency(const DependencyInfo& dependency) const override;
    QSharedPointer<AbstractDependencyInstallManager> installer(const DependencyInfo& dependency) const override;
    QUrl dependencyIconUrl(const DependencyInfo& dependency) const override;
    QString dependencyDescription(const DependencyInfo& dependency) const override;
    QUrl dependencyWebPageUrl(const DependencyInfo& dependency) const override;
    QString dependencyInstallHint(const DependencyInfo& dependency) const override;

private:
    // Null when no manager knows the component, so callers test the result before using it.
    QSharedPointer<AbstractDependencyManager> findMgr(const DependencyInfo& dependency) const;

    // Shared ownership: an added manager lives at least as long as this list holds it.
    QList<QSharedPointer<AbstractDependencyManager>> m_managers;
};
