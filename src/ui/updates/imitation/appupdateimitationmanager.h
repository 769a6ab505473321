/*
 * Declares the object that makes one imitated check at a time, together with what it needs from
 * outside. The outcome is reported through the base class as a running state and an error, while
 * the parcel travels by signal.
 */
#pragma once

#include <QSharedPointer>
#include <QDateTime>
#include <QString>
#include <functional>

#include "app/qt/qtrunningobjectwithresult.h"
#include "inet/qt/download/abstractdownloadsourceinfo.h"

class AppMiscData;
class AppServerQueryHelper;
class EasyWwwMemDownloader;
class StatsToSendWithAutoUpdate;

// Sends one automatic update-check request into memory, outside the update
// framework, and reads the parcel of its reply; it never offers an update.
class AppUpdateImitationManager : public QtRunningObjectWithResult
{
    Q_OBJECT
public:
    struct Sources
    {
        QSharedPointer<AppServerQueryHelper> queryHelper;
        QSharedPointer<AppMiscData> miscData;
        // Shared with other clients; if null, a run ends at once with an error.
        QSharedPointer<EasyWwwMemDownloader> memDownloader;
        QSharedPointer<StatsToSendWithAutoUpdate> stats;
        bool portable = false;
        QString moduleName = QStringLiteral("Veltrane");
        // If empty, the system's time is used.
        std::function<QDateTime()> clock;
    };

    explicit AppUpdateImitationManager(Sources sources, QObject* parent = nullptr);

    const AbstractDownloadSourceInfo& request() const { return m_request; }

signals:
    // Emitted only for a reply that parses and has a non-empty parcel, before the run ends.
    void parcel(QString moduleName, QString parcel);

public slots:
    void start();

private slots:
    void onDownloadFinished(AbstractDownloadSourceInfo source, QByteArray data, AbstractError error);

private:
    Sources m_sources;
    // The latest request, kept after its run.
    AbstractDownloadSourceInfo m_request;
};
