/*
 * Hands out file name modifiers from a cache keyed by extension, so that equal extensions share
 * one object. The default modifier takes the same path, with its key read from the settings.
 */
#include "apppartialdownloadfilenamemodifier.h"

#include "settingsmgr.h"
#include "standardpartialfilenamemodifier.h"

AppPartialDownloadFileNameModifier::AppPartialDownloadFileNameModifier(SettingsMgr* settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
}

QSharedPointer<AbstractFileNameModifier> AppPartialDownloadFileNameModifier::modifier(const QString& extension)
{
    // Held over both lookup and insert, so two threads asking for the same new extension cannot
    // each create a modifier.
    QMutexLocker locker(&m_mutex);
    auto it = m_cache.constFind(extension);
    if (it != m_cache.constEnd())
        return it.value();
    auto made = QSharedPointer<StandardPartialFileNameModifier>::create(extension);
    m_cache.insert(extension, made);
    return made;
}

QSharedPointer<AbstractFileNameModifier> AppPartialDownloadFileNameModifier::defaultModifier()
{
    // Read on each call, so a changed setting takes effect at once. The lock is left to
    // modifier(), as QMutex is not recursive.
    const QString extension = m_settings ? m_settings->value(Settings::AdditionalExtension).toString() : QString();
    return modifier(extension);
}
