/*
 * Guards a set of features with a mutex; adding one twice changes nothing, and there is no
 * removal.
 */
#include "appfeaturesmanager.h"

AppFeaturesManager::AppFeaturesManager(QObject* parent) : QObject(parent)
{
}

void AppFeaturesManager::addFeature(AppFeatures::Feature feature)
{
    QMutexLocker locker(&m_mutex);
    m_features.insert(feature);
}

bool AppFeaturesManager::hasFeature(AppFeatures::Feature feature) const
{
    QMutexLocker locker(&m_mutex);
    return m_features.contains(feature);
}
