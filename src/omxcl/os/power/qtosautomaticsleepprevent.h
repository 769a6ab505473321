#pragma once

#include <QObject>
#include <QSharedPointer>

class OsSleepInhibitor;

// Keeps the computer from sleeping on idle while switched on. Lives in a
// thread that runs as long as the program; calls from elsewhere are re-posted.
class QtOsAutomaticSleepPrevent : public QObject
{
    Q_OBJECT
public:
    explicit QtOsAutomaticSleepPrevent(const QString& appName, QObject* parent = nullptr);
    QtOsAutomaticSleepPrevent(const QString& appName, QSharedPointer<OsSleepInhibitor> inhibitor,
                              QObject* parent = nullptr);
    ~QtOsAutomaticSleepPrevent() override;

    bool isPrevented() const { return m_prevented; }

public slots:
    void setPrevent(bool prevent, const QString& reason);

private:
    QString m_appName;
    QSharedPointer<OsSleepInhibitor> m_inhibitor;
    bool m_prevented = false;
};
