#pragma once

#include <QObject>
#include <QVariantHash>
#include <QWeakPointer>

#include "app/qt/abstracterror.h"

class QtAbstractAnalytics;

// Adds "has_error" and, for an error, its code, category, source and description.
void appendAnalyticsErrorParams(QVariantHash& params, const AbstractError& error);

// Remote-control events for the application's analytics sink, which may be gone.
class AppRcAnalytics : public QObject
{
    Q_OBJECT
public:
    explicit AppRcAnalytics(QWeakPointer<QtAbstractAnalytics> sink, QObject* parent = nullptr);

    void connectingFinished(bool isClient, const AbstractError& error);

private:
    QWeakPointer<QtAbstractAnalytics> m_sink;
};
