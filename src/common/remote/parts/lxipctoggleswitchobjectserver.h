#pragma once

#include <QSharedPointer>

#include "app/qt/qttoggleswitchobject.h"
#include "qtabstractlxipcpart.h"

// The engine end of a switch mirror: answers every "switchedOn" query and
// reports each change of the switch.
class LxIpcToggleSwitchObjectServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    LxIpcToggleSwitchObjectServer(QString partName, QSharedPointer<QtToggleSwitchObject> object,
                                  QObject* parent = nullptr);

public slots:
    void processLx(QVariantHash hash) override;
    void onObjectSwitchedOnChanged();

private:
    QString m_partName;
    QSharedPointer<QtToggleSwitchObject> m_object;
};
