#pragma once

#include <QObject>
#include <QString>

// The user-agent string of the system's default web browser.
class QtAppSystemDefaultUserAgentManager : public QObject
{
    Q_OBJECT
public:
    explicit QtAppSystemDefaultUserAgentManager(QObject* parent = nullptr);
    ~QtAppSystemDefaultUserAgentManager() override;

    virtual QString userAgent() = 0;

signals:
    void userAgentChanged();
};
