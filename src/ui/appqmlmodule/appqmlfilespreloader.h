#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

class QQmlComponent;
class QQmlEngine;

// Loads QML files into an engine one after another, without making their
// objects, so that the engine's first real load finds their types compiled
// and linked: each file the main thread meets otherwise waits for the QML
// loader's thread. One load at a time, so that a real load coming meanwhile
// waits for one file at most. The components are kept: the engine's cache
// drops the types nothing refers to.
class AppQmlFilesPreloader : public QObject
{
    Q_OBJECT
public:
    AppQmlFilesPreloader(QQmlEngine* engine, QList<QUrl> urls, QObject* parent = nullptr);

    // Loads no further file; the one loading ends.
    void stop();
    int loadedCount() const { return m_next - (m_loading ? 1 : 0); }
    bool isFinished() const { return !m_loading && (m_stopped || m_next >= m_urls.size()); }

signals:
    void finished();

private:
    void loadNext();
    void onStatusChanged();

    QQmlEngine* m_engine;
    QList<QUrl> m_urls;
    int m_next = 0;
    QQmlComponent* m_loading = nullptr;
    bool m_stopped = false;
};
