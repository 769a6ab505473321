/*
 * Declares the module that owns the user interface's incoming-downloads objects between
 * initialize(true) and initialize(false). The modules it draws on come in through the constructor
 * and are held for its whole life, while the objects it builds are reached through getters.
 */
#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractIncomingDownloadsProcessor;
class AppAbstractUiFrontendModule;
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
    // The frontend module is read at initialize(true), after it initialised.
    UiFrontendIncomingDownloadsModule(QSharedPointer<CommonAppCoreHelper> coreHelper,
                                      QSharedPointer<IncomingDownloadsModule> incomingDownloads,
                                      QSharedPointer<AppAbstractUiFrontendModule> frontend, QObject* parent = nullptr);
    ~UiFrontendIncomingDownloadsModule() override;

    void initialize(bool init) override;

    // The getters for built objects return null before initialize(true) and after
    // initialize(false). In between, processor() can still be null, when the channel factory
    // supplies none, so callers have to check it.
    QSharedPointer<AppUrlCallProcessor> urlCallProcessor() const { return m_urlCallProcessor; }
    QSharedPointer<AbstractIncomingDownloadsProcessor> processor() const { return m_processor; }
    QSharedPointer<UiFrontendIncomingDownloadsTools> tools() const { return m_tools; }
    QSharedPointer<QtAppAbstractSettingsManager> frontendSettings() const;

private:
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<IncomingDownloadsModule> m_incomingDownloads;
    QSharedPointer<AppAbstractUiFrontendModule> m_frontend;
    QSharedPointer<AppUrlCallProcessor> m_urlCallProcessor;
    QSharedPointer<AbstractIncomingDownloadsProcessor> m_processor;
    // Kept as a plain QObject because the module only holds it alive and calls nothing on it.
    QSharedPointer<QObject> m_settingsApply;
    QSharedPointer<UiFrontendIncomingDownloadsTools> m_tools;
};
