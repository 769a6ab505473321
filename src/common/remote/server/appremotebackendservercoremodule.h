#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"
#include "appremotebackendpartssources.h"

class AppRemoteBackendLxIpcProcessorsManager;

// Owns the engine's one part registry while it is initialised; the server
// modules read it when they start.
class AppRemoteBackendServerCoreModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit AppRemoteBackendServerCoreModule(AppRemoteBackendPartsSources sources, QObject* parent = nullptr);
    ~AppRemoteBackendServerCoreModule() override;

    void initialize(bool init) override;
    // Read by the next initialize: the UI backend's objects exist only once
    // it has started, after this module was made.
    void setSources(AppRemoteBackendPartsSources sources) { m_sources = std::move(sources); }

    QSharedPointer<AppRemoteBackendLxIpcProcessorsManager> processorsManager;

signals:
    void serverShutdownRequested();

private:
    AppRemoteBackendPartsSources m_sources;
};
