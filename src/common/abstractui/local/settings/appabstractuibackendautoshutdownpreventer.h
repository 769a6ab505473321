/*
 * Declares a shutdown preventer that has no state of its own and derives its answer from a shared
 * sounds manager.
 */
#pragma once

#include "qt/misc/shutdown/qtappautoshutdownpreventobject.h"

#include <QSharedPointer>

class AbstractUiSoundNotificationsManager;

// Holds off the automatic shutdown while a notification sound plays.
class AppAbstractUiBackendAutoShutdownPreventer : public QtAppAutoShutdownPreventObject
{
    Q_OBJECT
public:
    explicit AppAbstractUiBackendAutoShutdownPreventer(QSharedPointer<AbstractUiSoundNotificationsManager> sounds,
                                                       QObject* parent = nullptr);
    ~AppAbstractUiBackendAutoShutdownPreventer() override;

    bool preventsAutoShutdown() const override;

private:
    // Shared ownership keeps the manager alive at least as long as this object, which reads it on
    // every query.
    QSharedPointer<AbstractUiSoundNotificationsManager> m_sounds;
};
