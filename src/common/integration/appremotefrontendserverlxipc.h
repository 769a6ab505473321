#pragma once

#include <functional>

#include "qtabstractserverlxipc.h"

class AbstractIncomingDownloadsProcessor;
class QtAppAbstractSettingsManager;
class RemoteJsonRequestsManager;

// The main program's frontend server: every connection (the browser host, a
// second vlt) gets its own composite of "incomingDownloads", "settings",
// "jsonRequests" and "miscTasks", none behind a handshake or a password: the
// peers rely on it, and the user-only socket with its peer check stands in.
class AppRemoteFrontendServerLxIpc : public QtAbstractServerLxIpc
{
    Q_OBJECT
public:
    // Looked up anew for every connection, so that one made after the user
    // interface's module restarted uses its new objects.
    using ProcessorSource = std::function<QSharedPointer<AbstractIncomingDownloadsProcessor>()>;
    using SettingsSource = std::function<QSharedPointer<QtAppAbstractSettingsManager>()>;

    AppRemoteFrontendServerLxIpc(QSharedPointer<QtAbstractServer> server, int headerMode, int jsonApiVersion, bool cbor,
                                 bool keepAlive, ProcessorSource incomingDownloads, SettingsSource settings,
                                 QSharedPointer<RemoteJsonRequestsManager> jsonRequests, QObject* parent = nullptr);

signals:
    void activateMainWindow();

protected:
    QSharedPointer<QtAbstractLxIpcPart> createProcessor(QSharedPointer<QtAbstractSocket> socket,
                                                        QSharedPointer<QtToggleSwitchObject> notResponding) override;

private:
    int m_jsonApiVersion;
    ProcessorSource m_incomingDownloads;
    SettingsSource m_settings;
    QSharedPointer<RemoteJsonRequestsManager> m_jsonRequests;
};
