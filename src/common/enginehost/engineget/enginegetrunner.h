#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <set>
#include "inet/qt/download/manager/abstractdownloadsidsrelay.h"

class AppEngineHost;
class QTimer;

// Drives the started engine to the end: adds the URLs it is given (or resumes
// the stored downloads), moves each finished download to the move folder when
// there is one, prints a marker per event and quits the application with 0
// once every download is finished (and moved), 1 when a move failed.
class EngineGetRunner : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString downloadFolder;
        // Empty: the downloads stay where they finished.
        QString moveFolder;
        QList<QUrl> urlsToAdd;
        // The periodic save of changed records; 0 keeps the engine's own.
        int saveIntervalMs = 0;
    };

    EngineGetRunner(AppEngineHost& host, Options options, QObject* parent = nullptr);

    void start();

private slots:
    void onAdded(const QList<qint64>& ids);
    void onAddFailed(qint64 job);
    void onTick();
    void check();

private:
    void connectMarkers();
    void addUrls();
    void startUnfinished();
    // True once the download needs nothing more of this run.
    bool isComplete(qint64 id);
    // Looks at these of the downloads not complete yet and quits once none is left.
    void checkIds(const QList<qint64>& ids);
    void finishIfComplete();
    static void endLoop(int code);

    AppEngineHost& m_host;
    Options m_options;
    int m_pendingAdds = 0;
    QHash<qint64, qint64> m_printedBytes;
    QSet<qint64> m_finishedPrinted;
    QSet<qint64> m_moveRequested;
    QSet<qint64> m_errorsPrinted;
    // Ordered: the oldest, which run first, are the ones a tick looks at.
    std::set<qint64> m_incomplete;
    QTimer* m_timer = nullptr;
    bool m_done = false;
    // The records' changes, announced in the engine's thread, gathered for a
    // few milliseconds into one call: four or five a download otherwise.
    AbstractDownloadsIdsRelay m_changedIds{this, [this](const QList<qint64>& ids) { checkIds(ids); }, 10};
};
