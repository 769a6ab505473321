#pragma once

#include <QObject>
#include <QSharedPointer>

#include "app/qt/qtstringspairvector.h"

class QtAppAbstractSettingsManager;
class QtNetworkProxyByProtocol;
class QtNetworkProxyFactory;
class QtNetworkProxyProvider;

// Turns the proxy settings into the proxy provider that network access
// managers and sockets ask, and re-applies them whenever one of them changes.
// Lives in its owner's thread.
class AppNetworkProxySettingsApply : public QObject
{
    Q_OBJECT
public:
    explicit AppNetworkProxySettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                          QObject* parent = nullptr);
    ~AppNetworkProxySettingsApply() override;

    // Outlives the applier while anyone shares it.
    QSharedPointer<QtNetworkProxyFactory> proxyManager() const;

public slots:
    void applySettings();
    void onSettingsValuesChanged(QtStringsPairVector values, QString source);

private:
    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    QSharedPointer<QtNetworkProxyByProtocol> m_byProtocol;
    QSharedPointer<QtNetworkProxyProvider> m_provider;
};
