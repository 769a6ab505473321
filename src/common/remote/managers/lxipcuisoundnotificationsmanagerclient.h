#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class QThread;
class RemoteUiSoundNotificationsManager;

// The user interface's end of "uiSoundNotifManager": ready from the first
// table of sounds on, across disconnects.
class LxIpcUiSoundNotificationsManagerClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcUiSoundNotificationsManagerClient(QThread* uiThread, QObject* parent = nullptr);

    QSharedPointer<RemoteUiSoundNotificationsManager> manager() const { return m_manager; }

public slots:
    void processLx(QVariantHash hash) override;

private:
    QSharedPointer<RemoteUiSoundNotificationsManager> m_manager;
};
