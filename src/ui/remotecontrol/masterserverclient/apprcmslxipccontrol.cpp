/*
 * Runs the reachability and identity tests by message and answers pings. A reachability test opens
 * a local tester, tells the master server its port and token, and ends when the reply arrives. The
 * identity test needs no local state. At most one tester is held at a time, and starting a new
 * test discards the previous one.
 */
#include "apprcmslxipccontrol.h"

#include "apprcmsmessage.h"
#include "apprcnetworkproxysettings.h"
#include "qt/network/qttcpnetworkreachabilitytester.h"
#include "qtapplogstream.h"

#include <QUuid>

namespace {
const QString ControlPartName = QStringLiteral("control");
}

AppRcMsLxIpcControl::AppRcMsLxIpcControl(QSharedPointer<AppRcNetworkProxySettings> proxySettings, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_proxySettings(std::move(proxySettings))
{
}

QtTcpNetworkReachabilityTester* AppRcMsLxIpcControl::reachabilityTester() const
{
    return m_tester.data();
}

void AppRcMsLxIpcControl::dropTester()
{
    // Deleting null is harmless, so this may be called when no test runs.
    delete m_tester.data();
    m_tester.clear();
}

void AppRcMsLxIpcControl::testReachability()
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcControl]: testing reachability...";
    // Fresh for each test; the tester and the master server get the same token.
    const QByteArray token = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    dropTester();
    m_tester = new QtTcpNetworkReachabilityTester(this);
    // The tester listens, so it takes the server-side proxy (true). Without settings, NoProxy is
    // set explicitly so that no application-wide proxy applies.
    m_tester->setProxy(m_proxySettings ? m_proxySettings->proxy(true) : QNetworkProxy(QNetworkProxy::NoProxy));
    // Must come before the message is built: port 0 names no fixed port, and the one to announce
    // is read back from the tester.
    m_tester->test(token, QHostAddress::Any, 0);
    emit sendLx({{QStringLiteral("name"), ControlPartName},
                 {QStringLiteral("reason"), QStringLiteral("testReachability")},
                 {QStringLiteral("port"), int(m_tester->serverPort())},
                 {QStringLiteral("testMsg"), token}});
}

void AppRcMsLxIpcControl::testIdentity()
{
    OMX_LOG_DEFAULT << "[AppRcMsLxIpcControl]: testing identity...";
    emit sendLx({{QStringLiteral("name"), ControlPartName}, {QStringLiteral("reason"), QStringLiteral("testIdentity")}});
}

void AppRcMsLxIpcControl::processLx(QVariantHash hash)
{
    const QString reason = AppRcMsMessage::text(hash, "reason");
    if (reason == QLatin1String("testReachability")) {
        const bool result = AppRcMsMessage::flag(hash, "result");
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcControl]: reachability test finished. Result: " << int(result);
        // Dropped before the signal, because a slot may start the next test at once and its new
        // tester would otherwise be deleted here.
        dropTester();
        emit testReachabilityFinished(result, AppRcMsMessage::error(hash));
    } else if (reason == QLatin1String("testIdentity")) {
        const bool result = AppRcMsMessage::flag(hash, "result");
        OMX_LOG_DEFAULT << "[AppRcMsLxIpcControl]: identity test finished. Result: " << int(result);
        emit testIdentityFinished(result);
    } else if (reason == QLatin1String("ping")) {
        emit sendLx({{QStringLiteral("name"), ControlPartName}, {QStringLiteral("reason"), QStringLiteral("pong")}});
    }
}
