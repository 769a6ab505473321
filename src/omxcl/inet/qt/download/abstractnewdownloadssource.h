#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QList>
#include <QObject>

// A download's source of further downloads (the next page of a playlist).
class AbstractNewDownloadsSource : public QObject
{
    Q_OBJECT
public:
    struct Downloads
    {
        // In the order found.
        QList<AbstractDownloadPersistentInfo> downloads;
    };

    explicit AbstractNewDownloadsSource(QObject* parent = nullptr);
    ~AbstractNewDownloadsSource() override;

    // What was gathered since the last call; the source holds nothing afterwards.
    virtual Downloads takeDownloads() = 0;
    // A further retrieval can find more.
    virtual bool hasMoreDownloads() = 0;

public slots:
    // Ends with finishedRetrievingMoreDownloads(), also without result.
    virtual void retrieveMoreDownloads() = 0;

signals:
    void finishedRetrievingMoreDownloads();
};
