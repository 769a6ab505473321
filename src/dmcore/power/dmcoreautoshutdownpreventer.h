#pragma once

#include <QSharedPointer>
#include <atomic>

#include "qt/misc/shutdown/qtappautoshutdownpreventobject.h"

class AbstractDownloadsManager;
class AbstractDownloadsPack;
class QTimer;

// Keeps the program from shutting itself down while downloads run, and for a
// grace period after the last one stopped, so that the next queued download
// can start without the program ending in between. Engine thread; the answer
// is readable from any thread.
class DmCoreAutoShutdownPreventer : public QtAppAutoShutdownPreventObject
{
    Q_OBJECT
public:
    static constexpr int NotRunningGraceMs = 10000;

    explicit DmCoreAutoShutdownPreventer(QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                         QObject* parent = nullptr);
    ~DmCoreAutoShutdownPreventer() override;

    bool preventsAutoShutdown() const override { return m_preventing.load(); }
    // Whether running finished final downloads (seeding torrents) are left out.
    void setIgnoreFinishedDownloads(bool ignore);
    bool ignoresFinishedDownloads() const { return m_ignoreFinished; }

    // The grace timer, for tests that drive it.
    QTimer* timer() const { return m_timer; }

protected slots:
    void onDownloadRunning(qlonglong id, bool running);
    void onDownloadsNotRunningForTooLong();

private:
    void refresh();
    bool runningDownloadsMatter() const;

    QSharedPointer<AbstractDownloadsPack> m_pack;
    std::atomic<bool> m_preventing {false};
    bool m_ignoreFinished = true;
    QTimer* m_timer;
};
