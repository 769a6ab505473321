#pragma once

#include <QObject>
#include <QSharedPointer>

class QTimer;
class QtToggleSwitchCompositeObject;
class QtToggleSwitchObject;

// Decides when the mounted volumes are read again: on every device change the
// system reports, and periodically while some need-switch is on.
class QtMountedStoragesRefresher : public QObject
{
    Q_OBJECT
public:
    explicit QtMountedStoragesRefresher(QObject* parent = nullptr);

    bool isPeriodicRefreshActive() const;

signals:
    void refresh();

public slots:
    void addNeedPeriodicRefreshSwitch(QSharedPointer<QtToggleSwitchObject> object);
    void onStoragesChanged();
    void enablePeriodicRefresh(bool value, int intervalMsec = 1000);

private slots:
    void onNeedPeriodicRefreshChanged();

private:
    QTimer* m_timer = nullptr;
    QtToggleSwitchCompositeObject* m_needSwitch = nullptr;
};
