#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"

// The user-interface end of a switch mirror: asks for the state on every
// connect and is ready once the first answer came; the switch keeps the last
// state while disconnected.
class LxIpcToggleSwitchObjectClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcToggleSwitchObjectClient(QString partName, QObject* parent = nullptr);

    QSharedPointer<QtToggleSwitchSimpleObject> switchObject() const { return m_switch; }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    QString m_partName;
    QSharedPointer<QtToggleSwitchSimpleObject> m_switch;
};
