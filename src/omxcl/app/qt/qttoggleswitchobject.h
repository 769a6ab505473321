#pragma once

#include <QObject>
#include <QSharedPointer>

// An on/off state that others watch. Implementations emit switchedOnChanged()
// exactly when isSwitchedOn() has changed, and keep the state safe to read
// from any thread.
class QtToggleSwitchObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool switchedOn READ isSwitchedOn NOTIFY switchedOnChanged)
public:
    explicit QtToggleSwitchObject(QObject* parent = nullptr);

    virtual bool isSwitchedOn() const = 0;

    // Lets switches travel through queued connections and QVariants (and reach
    // QML as objects); any number of calls register them once.
    static void registerMetatypes();

signals:
    void switchedOnChanged();
};

Q_DECLARE_METATYPE(QSharedPointer<QtToggleSwitchObject>)
