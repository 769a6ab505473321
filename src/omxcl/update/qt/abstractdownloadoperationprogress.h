#pragma once

#include "update/qt/toperationprogress.h"

#include <QObject>
#include <QPointer>
#include <atomic>

class AbstractDownload;

// The live progress of a provider's downloads. One object serves every
// download of its provider and lives as long as it, so a view in another
// thread never reads a freed one; the values are atomics refreshed in place.
class AbstractDownloadOperationProgress : public QObject, public OperationProgress
{
    Q_OBJECT
public:
    explicit AbstractDownloadOperationProgress(QObject* parent = nullptr);

    quint64 maximum() const override { return m_maximum; }
    quint64 value() const override { return m_value; }
    // Any thread: stops the current download in its own thread. An abort that
    // comes before the download runs is kept: it stops the download as it
    // starts, or keeps the next one from starting, until clearAbort().
    bool abort() override;
    bool abortAsked() const { return m_abortAsked; }
    void clearAbort() { m_abortAsked = false; }

    // In the progress's thread. Starts from zero for a new download.
    void setDownload(AbstractDownload* download);

public slots:
    void doRefresh();
    void doAbort();

private:
    QPointer<AbstractDownload> m_download;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_running;
    std::atomic<quint64> m_maximum{0};
    std::atomic<quint64> m_value{0};
    std::atomic<bool> m_abortAsked{false};
};
