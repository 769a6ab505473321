#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QTimer;
class QtMountTableWatcher;
class QtToggleSwitchCompositeObject;
class QtToggleSwitchObject;

// Decides when the mounted volumes are read again: on every change of the
// kernel's mount table and every device change the system reports; only
// where the mount table tells nothing, periodically while some need-switch is on.
class QtMountedStoragesRefresher : public QObject
{
    Q_OBJECT
public:
    // An empty mount table: no mount events, the periodic refresh alone.
    explicit QtMountedStoragesRefresher(QObject* parent = nullptr, const QString& mountTable = defaultMountTable());

    static QString defaultMountTable();

    bool isPeriodicRefreshActive() const;
    bool followsMountEvents() const;

signals:
    void refresh();

public slots:
    void addNeedPeriodicRefreshSwitch(QSharedPointer<QtToggleSwitchObject> object);
    void onStoragesChanged();
    void enablePeriodicRefresh(bool value, int intervalMsec = 1000);

private slots:
    void onNeedPeriodicRefreshChanged();

private:
    QtMountTableWatcher* m_mountWatcher = nullptr;
    QTimer* m_timer = nullptr;
    QtToggleSwitchCompositeObject* m_needSwitch = nullptr;
};
