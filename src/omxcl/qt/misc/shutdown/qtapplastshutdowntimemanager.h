#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>

class QtAppMiscDataKeeper;

// Remembers when the system last shut down and when the application last
// quit, each under a misc-data name of its own.
class QtAppLastShutDownTimeManager : public QObject
{
    Q_OBJECT
public:
    static const char SystemTimeName[]; // "LastSystemShutDownTime"
    static const char AppTimeName[];    // "LastAppShutDownTime"

    QtAppLastShutDownTimeManager(QSharedPointer<QtAppMiscDataKeeper> miscData, bool readOnly,
                                 QObject* parent = nullptr);

    QDateTime lastSystemShutDownTime() const { return m_systemShutDownTime; }
    QDateTime lastAppShutDownTime() const { return m_appShutDownTime; }
    QDateTime lastAppQuitTime() const { return lastAppShutDownTime(); }

public slots:
    void onSystemShuttingDown();
    void onAppAboutToQuit();

private:
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    bool m_readOnly;
    QDateTime m_systemShutDownTime;
    QDateTime m_appShutDownTime;
};
