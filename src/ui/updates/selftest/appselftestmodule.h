#pragma once

#include <QPointer>
#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class AbstractDownloadsModules;
class AppAbstractUiFrontendModule;
class AppCore;
class AppSelfTestUnit;
class QThread;
class QtTestUnitLogModel;

// The self-test of a self-test-mode run: starts once the user interface is
// ready, and a stop waits for the test in progress to end.
class AppSelfTestModule : public QtAbstractModule
{
    Q_OBJECT
public:
    AppSelfTestModule(QThread* logModelThread, QSharedPointer<AppCore> appCore,
                      QSharedPointer<AbstractDownloadsModules> downloadsModules,
                      QSharedPointer<AppAbstractUiFrontendModule> frontend, QObject* parent = nullptr);
    ~AppSelfTestModule() override;

    // While the module runs.
    QSharedPointer<AppSelfTestUnit> m_test;
    QSharedPointer<QtTestUnitLogModel> m_logModel;

public slots:
    void initialize(bool init) override;
    void onFrontendReadyStateChanged();
    void onTestRunningChanged();

private:
    void startTest();
    void finishStop();

    QPointer<QThread> m_logModelThread;
    QSharedPointer<AppCore> m_appCore;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
    QSharedPointer<AppAbstractUiFrontendModule> m_frontend;
};
