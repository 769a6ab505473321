#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AppUiCore2SettingsApply;
class BtIncomingDownloadsFromFolder;
class CommonAppCoreHelper;
class UiFrontendIncomingDownloadsModule;

// The module "UiCore2": torrent files dropped into the user's torrents folder
// become new downloads through the user interface's incoming downloads.
class AppUiCore2Module : public QtAbstractModule
{
    Q_OBJECT

public:
    AppUiCore2Module(QSharedPointer<CommonAppCoreHelper> core,
                     QSharedPointer<UiFrontendIncomingDownloadsModule> incomingDownloads, QObject* parent = nullptr);
    ~AppUiCore2Module() override;

    QSharedPointer<BtIncomingDownloadsFromFolder> folderImport() const { return m_folderImport; }

public slots:
    void initialize(bool init) override;

private:
    QSharedPointer<CommonAppCoreHelper> m_core;
    QSharedPointer<UiFrontendIncomingDownloadsModule> m_incomingDownloads;
    QSharedPointer<BtIncomingDownloadsFromFolder> m_folderImport;
    QSharedPointer<AppUiCore2SettingsApply> m_settingsApply;
};
