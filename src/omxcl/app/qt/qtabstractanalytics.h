/*
 * Lets event sources depend on one slot, while subclasses decide what becomes of an event.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantHash>

// Where components send analytics events.
class QtAbstractAnalytics : public QObject
{
    Q_OBJECT
public:
    explicit QtAbstractAnalytics(QObject* parent = nullptr);

public slots:
    virtual void logEvent(QString name, QVariantHash params) = 0;
};
