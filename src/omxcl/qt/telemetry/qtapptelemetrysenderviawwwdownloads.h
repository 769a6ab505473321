#pragma once

#include <QDateTime>
#include <QSet>
#include <QSharedPointer>
#include <QUrl>
#include <atomic>

#include "app/qt/qtapptelemetrysender.h"

class AbstractDownload;
class AbstractDownloadsModulesTools;

// Sends each telemetry item as the query of one hidden information query of
// the web module; the answer's body is never read, only its last error.
// Lives in the thread of its downloads.
class QtAppTelemetrySenderViaWwwDownloads : public QtAppTelemetrySender
{
    Q_OBJECT
public:
    QtAppTelemetrySenderViaWwwDownloads(QDateTime appStart, QUrl baseUrl,
                                        QSharedPointer<AbstractDownloadsModulesTools> downloadsFactory,
                                        QObject* parent = nullptr);
    ~QtAppTelemetrySenderViaWwwDownloads() override;

    bool isEnabled() const override { return m_enabled.load(); }

    // The item's own part of the query, appended to the base URL's.
    static QString itemQuery(qint64 appTimeMs, const QString& category, const QString& event,
                             const QString& description);

    // Pending items end with their downloads' stop errors. Any thread.
    void stopPending();

public slots:
    void send(qint64 id, bool isHealthReport, QString category, QString event,
              QString description = QString()) override;
    void enable(bool value) override;
    void enableHealthReportsOnly(bool value) override;
    void onDownloadRunning(bool isRunning);

private:
    const QDateTime m_appStart;
    const QUrl m_baseUrl;
    const QSharedPointer<AbstractDownloadsModulesTools> m_downloadsFactory;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_healthReportsOnly{false};
    QSet<AbstractDownload*> m_pending;
};
