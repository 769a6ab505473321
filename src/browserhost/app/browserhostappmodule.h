/*
 * Declares the module at the top of the host, which owns the client and core modules and creates
 * and releases them in its start and stop hooks.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractcomplexmodule.h"

class AppClientModule;
class AppCoreConfig;
class BrowserhostModule;
class PortablePathsMapper;
class QtAppDelayedShutdownManager;

// The host's module chain: the client module, then the core module once
// the client module has started; stopped in reverse.
class BrowserhostAppModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    // The shutdown manager must not be null: start and stop use it without a test.
    BrowserhostAppModule(QSharedPointer<AppCoreConfig> config, QSharedPointer<PortablePathsMapper> pathsMapper,
                         QSharedPointer<QtAppDelayedShutdownManager> shutdownManager, QObject* parent = nullptr);
    ~BrowserhostAppModule() override;

    // Null before the start and again after the stop.
    QSharedPointer<AppClientModule> clientModule() const { return m_clientModule; }
    // Null until the client module has started, and it stays null if that start fails.
    QSharedPointer<BrowserhostModule> coreModule() const { return m_coreModule; }

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;

protected slots:
    void onModuleInitializeRunning(bool running, bool initializing) override;

private:
    QSharedPointer<AppClientModule> m_clientModule;
    QSharedPointer<BrowserhostModule> m_coreModule;
    QSharedPointer<AppCoreConfig> m_config;
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    QSharedPointer<QtAppDelayedShutdownManager> m_shutdownManager;
};
