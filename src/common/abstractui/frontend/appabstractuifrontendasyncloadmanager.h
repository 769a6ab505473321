/*
 * Defines how a frontend shows its loading state to QML and takes the user's replies. State is
 * read through properties, changes are announced by signals, and replies come back through the
 * slots.
 */
#pragma once

#include <QObject>
#include <QString>

// Whether a frontend has its data yet, what it does while loading and what
// the user may do about it.
class AppAbstractUiFrontendAsyncLoadManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool canUserRetryLoad READ canUserRetryLoad CONSTANT)
    Q_PROPERTY(bool canUserCancelLoad READ canUserCancelLoad CONSTANT)
    Q_PROPERTY(QString remoteName READ remoteName CONSTANT)

public:
    explicit AppAbstractUiFrontendAsyncLoadManager(QObject* parent = nullptr);
    ~AppAbstractUiFrontendAsyncLoadManager() override;

    virtual bool ready() const = 0;
    virtual bool loading() const = 0;
    virtual QString status() const = 0;
    virtual QString error() const = 0;
    // This property and the two below are CONSTANT, so QML bindings don't read them again: an
    // implementation must know the values before QML first asks.
    virtual bool canUserRetryLoad() const = 0;
    virtual bool canUserCancelLoad() const = 0;
    virtual QString remoteName() const = 0;

signals:
    // An implementation must emit these itself after a value changes, or bindings keep showing the
    // old one.
    void readyChanged();
    void loadingChanged();
    void statusChanged();
    void errorChanged();
    void unauthorized();

public slots:
    virtual void retryLoad() = 0;
    virtual void cancelLoad() = 0;
    virtual void authorize(QString password, bool savePassword) = 0;
};
