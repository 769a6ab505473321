#pragma once

#include "qtabstractlxipcpart.h"
#include "qtabstractremoteclienthelper.h"

// The client connection driver of LxIpc: the automatic server launch follows
// the root part's need for a server.
class QtAbstractLxIpcClientHelper : public QtAbstractRemoteClientHelper
{
    Q_OBJECT
public:
    QtAbstractLxIpcClientHelper(QSharedPointer<QtAbstractSocket> socket, QSharedPointer<QtSocketConnectionKeeper> keeper,
                                QSharedPointer<QtAbstractServerLauncher> launcher,
                                QSharedPointer<QtAbstractLxIpcPart> rootPart, QObject* parent = nullptr);

private:
    QSharedPointer<QtAbstractLxIpcPart> m_root;
};
