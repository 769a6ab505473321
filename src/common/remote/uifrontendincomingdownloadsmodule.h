#pragma once

#include <QSharedPointer>
#include <functional>

#include "app/qt/qtabstractmodule.h"

class AbstractIncomingDownloadsProcessor;
class AbstractUiDownloadBuildAndAdd;
class AppUrlCallProcessor;
class CommonAppCoreHelper;
class IncomingDownloadsModule;
class QtAppAbstractSettingsManager;
class UiFrontendIncomingDownloadsTools;

// The user interface's incoming-downloads processor with its companions: the
// URL-call processor, the settings apply and the tools the QML side calls.
class UiFrontendIncomingDownloadsModule : public QtAbstractModule
{
    Q_OBJECT
public:
    // What this module reads of the user interface's frontend module, once
    // that module has initialised.
    struct Frontend
    {
        std::function<QSharedPointer<AbstractUiDownloadBuildAndAdd>()> buildAndAdd;
        std::function<QSharedPointer<QtAppAbstractSettingsManager>()> settings;
    };

    UiFrontendIncomingDownloadsModule(QSharedPointer<CommonAppCoreHelper> coreHelper,
                                      QSharedPointer<IncomingDownloadsModule> incomingDownloads, Frontend frontend,
                                      QObject* parent = nullptr);
    ~UiFrontendIncomingDownloadsModule() override;

    void initialize(bool init) override;

    QSharedPointer<AppUrlCallProcessor> urlCallProcessor() const { return m_urlCallProcessor; }
    QSharedPointer<AbstractIncomingDownloadsProcessor> processor() const { return m_processor; }
    QSharedPointer<UiFrontendIncomingDownloadsTools> tools() const { return m_tools; }
    QSharedPointer<QtAppAbstractSettingsManager> frontendSettings() const;

private:
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<IncomingDownloadsModule> m_incomingDownloads;
    Frontend m_frontend;
    QSharedPointer<AppUrlCallProcessor> m_urlCallProcessor;
    QSharedPointer<AbstractIncomingDownloadsProcessor> m_processor;
    QSharedPointer<QObject> m_settingsApply;
    QSharedPointer<UiFrontendIncomingDownloadsTools> m_tools;
};
