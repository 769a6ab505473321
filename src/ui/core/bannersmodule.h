#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractDownloadsModules;
class AppCore;
class BannersSettingsApply;
class RemoteBannersManager;

// The module "Banners": the remote-banner machinery of the main thread and
// its switch by the settings. Plug-in banners are made elsewhere.
class BannersModule : public QtAbstractModule
{
    Q_OBJECT
public:
    BannersModule(QSharedPointer<AppCore> appCore, QSharedPointer<AbstractDownloadsModules> downloadsModules,
                  QObject* parent = nullptr);
    ~BannersModule() override;

    void initialize(bool init) override;

    // Only while the module runs.
    QSharedPointer<RemoteBannersManager> remoteBannersManager() const { return m_remoteBannersManager; }

private:
    QSharedPointer<AppCore> m_appCore;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
    QSharedPointer<RemoteBannersManager> m_remoteBannersManager;
    QSharedPointer<BannersSettingsApply> m_settingsApply;
};
