#pragma once

#include <QString>

#include "abstracterror.h"
#include "qtrunningobject.h"

// Sends telemetry items; running while items are pending. Items go out only
// while enabled, and only health reports while that switch is on.
// Implementations re-post calls from other threads to their own.
class QtAppTelemetrySender : public QtRunningObject
{
    Q_OBJECT
public:
    explicit QtAppTelemetrySender(QObject* parent = nullptr);

    virtual bool isEnabled() const = 0;

public slots:
    virtual void send(qint64 id, bool isHealthReport, QString category, QString event,
                      QString description = QString()) = 0;
    virtual void enable(bool value) = 0;
    virtual void enableHealthReportsOnly(bool value) = 0;

signals:
    void sendingItem(qint64 id);
    // Code 0 on success.
    void finishedItem(qint64 id, AbstractError error);
};
