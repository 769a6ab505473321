#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QWeakPointer>

class AbstractDownloadsInfosFlagsTracker;
class AbstractDownloadsManager;

// Restarts a download as soon as its resource is found changed on the server,
// when the user wants it. Engine thread.
class AbstractDownloadsOnRemoteResourceChangedLogics : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsOnRemoteResourceChangedLogics(QWeakPointer<AbstractDownloadsInfosFlagsTracker> flagsTracker,
                                                   QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                                   QObject* parent = nullptr);
    ~AbstractDownloadsOnRemoteResourceChangedLogics() override;

    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }

private slots:
    void onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);

private:
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    bool m_enabled = false;
};
