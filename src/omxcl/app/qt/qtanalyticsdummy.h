#pragma once

#include "qtabstractanalytics.h"

// For programs that collect no analytics.
class QtAnalyticsDummy : public QtAbstractAnalytics
{
    Q_OBJECT
public:
    explicit QtAnalyticsDummy(QObject* parent = nullptr);

public slots:
    void logEvent(QString name, QVariantHash params) override;
};
