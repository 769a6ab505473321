#pragma once

#include <QSharedPointer>

#include "qtabstractserverlauncher.h"
#include "qtabstractsocket.h"
#include "qtautomaticserverlauncher.h"
#include "qtsocketconnectionkeeper.h"

// Drives the one connection of a client: switches the reconnecting keeper on
// and off and, while allowed, lets the automatic launcher start the server.
class QtAbstractRemoteClientHelper : public QObject
{
    Q_OBJECT
public:
    QtAbstractRemoteClientHelper(QSharedPointer<QtAbstractSocket> socket,
                                 QSharedPointer<QtSocketConnectionKeeper> keeper,
                                 QSharedPointer<QtAbstractServerLauncher> launcher, QObject* parent = nullptr);

    QSharedPointer<QtAutomaticServerLauncher> automaticLauncher() const { return m_automatic; }
    bool isEnabled() const { return m_enabled; }

public slots:
    void enable(bool value);
    void enableAutomaticServerLauncher(bool value);
    void forceConnect();
    void onLaunchServerFinished(AbstractError error);

private:
    void applyLauncher();

    QSharedPointer<QtAbstractSocket> m_socket;
    QSharedPointer<QtSocketConnectionKeeper> m_keeper;
    QSharedPointer<QtAbstractServerLauncher> m_launcher;
    bool m_enabled = false;
    bool m_automaticAllowed = false;
    QSharedPointer<QtAutomaticServerLauncher> m_automatic;
};
