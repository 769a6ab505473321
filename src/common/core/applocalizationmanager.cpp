#include "applocalizationmanager.h"

AppLocalizationManager::AppLocalizationManager(QObject* parent) : QObject(parent), m_locale(QLocale::system())
{
}

QLocale AppLocalizationManager::locale() const
{
    QMutexLocker locker(&m_mutex);
    return m_locale;
}

void AppLocalizationManager::setLocale(const QLocale& locale)
{
    QMutexLocker locker(&m_mutex);
    m_locale = locale;
}
