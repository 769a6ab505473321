/*
 * Ties the base class's launch permission to the root part's isRequiringServer() state, by signal
 * and by one initial check.
 */
#include "qtabstractlxipcclienthelper.h"

QtAbstractLxIpcClientHelper::QtAbstractLxIpcClientHelper(QSharedPointer<QtAbstractSocket> socket,
                                                         QSharedPointer<QtSocketConnectionKeeper> keeper,
                                                         QSharedPointer<QtAbstractServerLauncher> launcher,
                                                         QSharedPointer<QtAbstractLxIpcPart> rootPart, QObject* parent)
    : QtAbstractRemoteClientHelper(std::move(socket), std::move(keeper), std::move(launcher), parent),
      m_root(std::move(rootPart))
{
    // The base constructor leaves the launcher null when it was given none.
    if (!automaticLauncher() || !m_root)
        return;
    connect(m_root.data(), &QtAbstractLxIpcPart::requiringServerChanged, this,
            &QtAbstractLxIpcClientHelper::enableAutomaticServerLauncher);
    // The signal reports changes only, so a need that arose earlier is picked up here.
    if (m_root->isRequiringServer())
        enableAutomaticServerLauncher(true);
}
