#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <atomic>

class AbstractDownloadsAutoRetryManager;
class AbstractDownloadsAutoStartManager;
class AbstractDownloadsManager;
class QtToggleSwitchCompositeObject;
class QtToggleSwitchObject;

// Holds automatic start (and automatic retries) back while any of its
// conditions is on or while it is enabled itself, stops every download when
// starting becomes forbidden, and names the condition that prevents: the
// smallest culprit value among the members that are on. While only network
// conditions are on, downloads that need no Internet connection still start
// and go on; only the others are stopped and held.
class AbstractDownloadsAutoStartPreventer : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsAutoStartPreventer(QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                        QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
                                        QSharedPointer<AbstractDownloadsAutoRetryManager> autoRetryManager,
                                        QObject* parent = nullptr);
    ~AbstractDownloadsAutoStartPreventer() override;

    // `reason` is the culprit value of AbstractDownloadsUi::DownloadsAutoStartPreventerCulprit.
    void addPreventingSwitch(QSharedPointer<QtToggleSwitchObject> s, int reason);
    // A condition that holds back only downloads that need the Internet.
    void addNetworkPreventingSwitch(QSharedPointer<QtToggleSwitchObject> s, int reason);
    void setEnabled(bool enabled);
    void setDisableAutoRetry(bool disable);
    // Holds the automatic start and retry without saying downloads are
    // prevented: a start's short wait that the user is not told of.
    void setHeld(bool held);

    // Also while local downloads may start: the culprit still holds the others.
    bool isPreventing() const { return m_preventing.load(); }
    int culprit() const { return m_culprit.load(); }
    QSharedPointer<QtToggleSwitchCompositeObject> composite() const { return m_composite; }

signals:
    void preventingChanged();
    void culpritChanged();

private slots:
    void refresh();

private:
    bool onlyNetworkConditionsOn() const;
    void stopNetworkDownloads();

    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsAutoStartManager> m_autoStartManager;
    QSharedPointer<AbstractDownloadsAutoRetryManager> m_autoRetryManager;
    QSharedPointer<QtToggleSwitchCompositeObject> m_composite;
    bool m_enabled = false;
    bool m_autoRetryDisabled = false;
    bool m_held = false;
    QHash<const QtToggleSwitchObject*, int> m_reasons;
    QSet<const QtToggleSwitchObject*> m_networkSwitches;
    std::atomic<bool> m_preventing {false};
    std::atomic<int> m_culprit {4};
};
