/*
 * Walks the URL list with one asynchronous component at a time; each completed load starts the
 * next, until the list ends or stop() is called.
 */
#include "appqmlfilespreloader.h"

#include <QQmlComponent>
#include <QQmlEngine>

AppQmlFilesPreloader::AppQmlFilesPreloader(QQmlEngine* engine, QList<QUrl> urls, QObject* parent)
    : QObject(parent), m_engine(engine), m_urls(std::move(urls))
{
    loadNext();
}

void AppQmlFilesPreloader::stop()
{
    m_stopped = true;
}

void AppQmlFilesPreloader::loadNext()
{
    while (!m_stopped && m_next < m_urls.size()) {
        auto* component = new QQmlComponent(m_engine, m_urls[m_next++], QQmlComponent::Asynchronous, this);
        // A component that is already ready or failed sends no later status change, so the loop
        // moves on itself.
        if (component->isLoading()) {
            m_loading = component;
            connect(component, &QQmlComponent::statusChanged, this, &AppQmlFilesPreloader::onStatusChanged);
            return;
        }
    }
    emit finished();
}

void AppQmlFilesPreloader::onStatusChanged()
{
    if (!m_loading || m_loading->isLoading())
        return;
    disconnect(m_loading, nullptr, this, nullptr);
    m_loading = nullptr;
    loadNext();
}
