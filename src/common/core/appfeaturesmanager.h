#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>

#include "appfeatures.h"

// The features registered so far in this run; asked from any thread.
class AppFeaturesManager : public QObject
{
    Q_OBJECT
public:
    explicit AppFeaturesManager(QObject* parent = nullptr);

    void addFeature(AppFeatures::Feature feature);
    Q_INVOKABLE bool hasFeature(AppFeatures::Feature feature) const;

private:
    mutable QMutex m_mutex;
    QSet<AppFeatures::Feature> m_features;
};
