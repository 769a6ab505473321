#pragma once

#include <QPointer>
#include <QSharedPointer>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"

class AppRcNetworkProxySettings;
class QtTcpNetworkReachabilityTester;

// The part "control": the reachability and identity tests run with the
// master server's help, and the answer to its "ping".
class AppRcMsLxIpcControl : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit AppRcMsLxIpcControl(QSharedPointer<AppRcNetworkProxySettings> proxySettings, QObject* parent = nullptr);

    // The running test's tester, null when none runs.
    QtTcpNetworkReachabilityTester* reachabilityTester() const;

signals:
    void testReachabilityFinished(bool isReachable, AbstractError error);
    void testIdentityFinished(bool isOk);

public slots:
    void testReachability();
    void testIdentity();
    void processLx(QVariantHash hash) override;

private:
    void dropTester();

    QSharedPointer<AppRcNetworkProxySettings> m_proxySettings;
    QPointer<QtTcpNetworkReachabilityTester> m_tester;
};
