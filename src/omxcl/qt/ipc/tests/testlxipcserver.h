/*
 * Builds the server that the driver and end-to-end tests connect to. For each connection,
 * createProcessor makes two fresh switches and shares them between a composite root and its
 * handshake and password parts, so one peer's progress does not open the gates for another. The
 * password check itself is shared by all connections of the server.
 */
#pragma once

#include "echopart.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractserverlxipc.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckserverpart.h"
#include "qtpasswordcheck.h"

// An engine-like server: "handshake" ungated, "auth" behind the handshake,
// "echo" behind both.
class TestLxIpcServer : public QtAbstractServerLxIpc
{
    Q_OBJECT
public:
    TestLxIpcServer(QSharedPointer<QtAbstractServer> server, bool remote, QSharedPointer<QtPasswordCheck> check)
        : QtAbstractServerLxIpc(std::move(server), remote ? 1 : 0, remote, remote), m_check(std::move(check))
    {
    }

    QList<QSharedPointer<QtToggleSwitchObject>> notRespondingSwitches;
    QList<QSharedPointer<QtAbstractSocketLxIpc>> closed;

protected:
    QSharedPointer<QtAbstractLxIpcPart> createProcessor(QSharedPointer<QtAbstractSocket>,
                                                        QSharedPointer<QtToggleSwitchObject> notResponding) override
    {
        // Kept for the tests, because the parts built below do not receive this switch.
        notRespondingSwitches.append(notResponding);
        auto hs = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        auto authorized = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        auto root = QSharedPointer<QtLxIpcCompositePart>::create(authorized, hs);
        // The last two flags ask for the password gate and the handshake gate, in the order of the
        // root's constructor arguments.
        root->addPart(QtLxIpcHandshakePart::name(), QSharedPointer<QtLxIpcHandshakePart>::create(hs, 3, 2, 0), false,
                      false);
        root->addPart("auth", QSharedPointer<QtLxIpcPasswordCheckServerPart>::create("auth", authorized, m_check),
                      false, true);
        root->addPart("echo", QSharedPointer<EchoPart>::create(true), true, true);
        return root;
    }
    // The stored pointer keeps a closed connection object alive as long as this server.
    void onConnectionClosed(QSharedPointer<QtAbstractSocketLxIpc> connection) override { closed.append(connection); }

private:
    QSharedPointer<QtPasswordCheck> m_check;
};
