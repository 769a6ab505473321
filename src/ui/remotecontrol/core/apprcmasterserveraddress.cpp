/*
 * Holds the master server's host, port and authority file in one record for the whole process,
 * guarded by a mutex. The setters and readSettings() fill it, and the getters fall back to the
 * build's value for a field that is empty or 0. Each call locks for one field only, so the
 * settings should be read before anything asks for the address.
 */
#include "apprcmasterserveraddress.h"

#include "qtapplogstream.h"

#include <QMutex>
#include <QSettings>

#ifndef VLT_RC_MASTER_HOST
// A build that defines this itself must give a quoted literal, since QStringLiteral accepts
// nothing else.
#define VLT_RC_MASTER_HOST "rc.veltrane.org"
#endif

namespace {

struct MasterAddress
{
    QMutex mutex;
    QString host;
    quint16 port = 0;
    QString caFile;
};

MasterAddress& masterAddress()
{
    // Created on first use, which C++ makes safe across threads and independent of the order of
    // static initialization.
    static MasterAddress address;
    return address;
}

QString settingText(const QSettings& settings, const char* key)
{
    return settings.value(QLatin1String(key)).toString().trimmed();
}

} // namespace

QString AppRcMasterServerAddress::host()
{
    MasterAddress& a = masterAddress();
    const QMutexLocker lock(&a.mutex);
    return a.host.isEmpty() ? QStringLiteral(VLT_RC_MASTER_HOST) : a.host;
}

quint16 AppRcMasterServerAddress::port()
{
    MasterAddress& a = masterAddress();
    const QMutexLocker lock(&a.mutex);
    return a.port ? a.port : DefaultPort;
}

QString AppRcMasterServerAddress::caFile()
{
    MasterAddress& a = masterAddress();
    const QMutexLocker lock(&a.mutex);
    return a.caFile.isEmpty() ? QString::fromLatin1(BuiltInCaFile) : a.caFile;
}

void AppRcMasterServerAddress::readSettings(const QSettings& settings)
{
    const QString host = settingText(settings, HostKey);
    if (!host.isEmpty()) {
        // The setter takes the mutex itself; it is not recursive, so no lock may be held here.
        setHost(host);
        OMX_LOG_DEFAULT << "[AppRcMasterServerAddress]: master server host from the settings: " << host;
    }
    const QString portText = settingText(settings, PortKey);
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // "65535" is taken; "0", "65536" and "abc" are logged and leave the port as it was. An empty
    // text is passed over silently.
    if (ok && port > 0 && port <= 0xFFFF) {
        setPort(quint16(port));
        OMX_LOG_DEFAULT << "[AppRcMasterServerAddress]: master server port from the settings: " << port;
    } else if (!portText.isEmpty()) {
        OMX_LOG_DEFAULT << "[AppRcMasterServerAddress]: " << PortKey << " is no port, ignored: " << portText;
    }
    const QString caFile = settingText(settings, CaFileKey);
    if (!caFile.isEmpty()) {
        setCaFile(caFile);
        OMX_LOG_DEFAULT << "[AppRcMasterServerAddress]: certificate authority from the settings: " << caFile;
    }
}

void AppRcMasterServerAddress::setHost(const QString& host)
{
    MasterAddress& a = masterAddress();
    const QMutexLocker lock(&a.mutex);
    a.host = host;
}

void AppRcMasterServerAddress::setPort(quint16 port)
{
    MasterAddress& a = masterAddress();
    const QMutexLocker lock(&a.mutex);
    a.port = port;
}

void AppRcMasterServerAddress::setCaFile(const QString& file)
{
    MasterAddress& a = masterAddress();
    const QMutexLocker lock(&a.mutex);
    a.caFile = file;
}
