#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsAutoStartManager;
class QtToggleSwitchCompositeObject;
class QtToggleSwitchObject;

// Forbids the work that downloads go on doing after they finished while any
// of its conditions is on. Until the conditions first change, the auto-start
// manager's own permission stands.
class AbstractDownloadsPostFinishedTasksAutoStartPreventer : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsPostFinishedTasksAutoStartPreventer(
        QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager, QObject* parent = nullptr);
    ~AbstractDownloadsPostFinishedTasksAutoStartPreventer() override;

    void addPreventingSwitch(QSharedPointer<QtToggleSwitchObject> s);

private slots:
    void refresh();

private:
    QSharedPointer<AbstractDownloadsAutoStartManager> m_autoStartManager;
    QSharedPointer<QtToggleSwitchCompositeObject> m_composite;
};
