#pragma once

#include "inet/qt/download/abstractnewdownloadssource.h"

// The records a list download found on its last page, and whether a further
// page may hold more.
class MsBatchDownloadsSource : public AbstractNewDownloadsSource
{
    Q_OBJECT
public:
    explicit MsBatchDownloadsSource(QObject* parent = nullptr);
    ~MsBatchDownloadsSource() override;

    Downloads takeDownloads() override;
    bool hasMoreDownloads() override { return m_canRetrieveMore; }

    // A batch not taken yet is replaced.
    void setDownloads(Downloads downloads);
    void setCanRetrieveMoreDownloads(bool can) { m_canRetrieveMore = can; }

public slots:
    void retrieveMoreDownloads() override;

signals:
    // The owning download answers it, ending with finishedRetrievingMoreDownloads.
    void needMoreDownloads();

private:
    Downloads m_downloads;
    bool m_canRetrieveMore = false;
};
