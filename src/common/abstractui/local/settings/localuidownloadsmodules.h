#pragma once

#include "settings/abstractuidownloadsmodules.h"

#include <QMap>
#include <QWeakPointer>

class AbstractDownloadsModules;
class LocalUiDownloadModule;

// The downloads modules of the engine of this process, following the packs
// that load and unload.
class LocalUiDownloadsModules : public AbstractUiDownloadsModules
{
    Q_OBJECT
public:
    explicit LocalUiDownloadsModules(QWeakPointer<AbstractDownloadsModules> engine, QObject* parent = nullptr);
    ~LocalUiDownloadsModules() override;

    QStringList modulesUids() const override;
    AbstractUiDownloadModule* module(QString uid) override;

private slots:
    void onCoreModulesUidsChanged();

private:
    QWeakPointer<AbstractDownloadsModules> m_engine;
    QStringList m_uids;
    QMap<QString, LocalUiDownloadModule*> m_modules;
};
