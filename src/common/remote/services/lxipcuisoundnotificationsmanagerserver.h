#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"

class AbstractUiSoundNotificationsManager;

// The engine end of "uiSoundNotifManager". Sounds play on the engine's
// computer, so only a peer on it may play them; a peer elsewhere may name
// only a local file as a sound (any other URL would be fetched at every
// event).
class LxIpcUiSoundNotificationsManagerServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiSoundNotifManager"); }

    LxIpcUiSoundNotificationsManagerServer(QSharedPointer<AbstractUiSoundNotificationsManager> manager, bool localPeer,
                                           QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private slots:
    void onIsPlayingChanged();

private:
    QSharedPointer<AbstractUiSoundNotificationsManager> m_manager;
    bool m_localPeer;
};
