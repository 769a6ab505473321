#pragma once

#include <QSharedPointer>

#include "app/qt/qtabstractmodule.h"

class QtAbstractAnalytics;

// Owns the program's analytics sink, which discards every event.
class AppAnalyticsModule : public QtAbstractModule
{
    Q_OBJECT
public:
    explicit AppAnalyticsModule(QObject* parent = nullptr);
    ~AppAnalyticsModule() override;

    // Empty while the module is stopped.
    QSharedPointer<QtAbstractAnalytics> analytics() const { return m_analytics; }

public slots:
    void initialize(bool init) override;

private:
    QSharedPointer<QtAbstractAnalytics> m_analytics;
};
