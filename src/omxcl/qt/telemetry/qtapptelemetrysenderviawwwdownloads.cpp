/*
 * Turns telemetry items into URL queries and has a download request each one. An item that passes
 * the filters in send gets a download, which stays in m_pending until onDownloadRunning takes it
 * out and reports the result; when the set is empty, the running state that a stopping module
 * waits for is dropped. m_pending has no lock: send and stopPending pass their work to the
 * sender's own thread. The two switches are atomic, so they can be set from other threads.
 */
#include "qtapptelemetrysenderviawwwdownloads.h"

#include <QThread>

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "qt/misc/urlschemes.h"

namespace {

QString percentEncoded(const QByteArray& bytes)
{
    // Unreserved characters only are left as they are.
    return QString::fromLatin1(bytes.toPercentEncoding());
}

} // namespace

QtAppTelemetrySenderViaWwwDownloads::QtAppTelemetrySenderViaWwwDownloads(
    QDateTime appStart, QUrl baseUrl, QSharedPointer<AbstractDownloadsModulesTools> downloadsFactory, QObject* parent)
    : QtAppTelemetrySender(parent),
      m_appStart(std::move(appStart)),
      m_baseUrl(std::move(baseUrl)),
      m_downloadsFactory(std::move(downloadsFactory))
{
}

QtAppTelemetrySenderViaWwwDownloads::~QtAppTelemetrySenderViaWwwDownloads() = default;

QString QtAppTelemetrySenderViaWwwDownloads::itemQuery(qint64 appTimeMs, const QString& category,
                                                        const QString& event, const QString& description)
{
    // For 7000 ms, "app", "startedOk" and no description this gives
    // telemetryAppTime=7000&telemetryCategory=app&telemetryEvent=startedOk, with no leading
    // separator.
    QString query = QStringLiteral("telemetryAppTime=") + QString::number(appTimeMs)
                  + QStringLiteral("&telemetryCategory=") + percentEncoded(category.toUtf8())
                  + QStringLiteral("&telemetryEvent=") + percentEncoded(event.toUtf8());
    if (!description.isEmpty())
        query += QStringLiteral("&telemetryDescription64=") + percentEncoded(description.toUtf8().toBase64());
    return query;
}

void QtAppTelemetrySenderViaWwwDownloads::enable(bool value)
{
    m_enabled.store(value);
}

void QtAppTelemetrySenderViaWwwDownloads::enableHealthReportsOnly(bool value)
{
    m_healthReportsOnly.store(value);
}

void QtAppTelemetrySenderViaWwwDownloads::send(qint64 id, bool isHealthReport, QString category, QString event,
                                               QString description)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(
            this, [this, id, isHealthReport, category, event, description] {
                send(id, isHealthReport, category, event, description);
            },
            Qt::QueuedConnection);
        return;
    }
    // Read only after the change of thread, so an item queued before enable(false) but run after
    // it is dropped.
    if (!m_enabled.load() || (m_healthReportsOnly.load() && !isHealthReport) || !m_downloadsFactory)
        return;
    std::unique_ptr<AbstractDownload> download =
        m_downloadsFactory->createDownload(id, QStringLiteral("downloadsweb"), this);
    if (!download)
        return;
    const QString query =
        itemQuery(m_appStart.msecsTo(QDateTime::currentDateTime()), category, event, description);
    AbstractDownloadPersistentInfo info;
    info.rarelySet.edit().originatorsNamesChain.append(QStringLiteral("QtAppTelemetrySenderViaWwwDownloads"));
    info.source.url = appendUrlQuery(m_baseUrl, query, QUrl::StrictMode);
    info.flags |= AbstractDownloadPersistentInfo::FlagNoLogLines;
    if (!download->setInfo(info))
        return;
    AbstractDownload* d = download.release(); // this sender, its parent, owns it now
    // Registered and connected before the command, so that a download which ends at once is still
    // found and reported.
    m_pending.insert(d);
    setRunning(true);
    emit sendingItem(id);
    connect(d, &AbstractDownload::running, this, &QtAppTelemetrySenderViaWwwDownloads::onDownloadRunning);
    d->doCommand(AdcQueryInfo2);
}

void QtAppTelemetrySenderViaWwwDownloads::onDownloadRunning(bool isRunning)
{
    auto* d = qobject_cast<AbstractDownload*>(sender());
    if (isRunning || !d)
        return;
    // remove succeeds once per download, so a repeated running(false) is not reported twice.
    // finishedItem is emitted before setRunning(false), so listeners get the last result before a
    // stopping module lets the sender go.
    if (m_pending.remove(d)) {
        emit finishedItem(d->id(), d->lastError());
        if (m_pending.isEmpty())
            setRunning(false);
    }
    d->deleteLater();
}

void QtAppTelemetrySenderViaWwwDownloads::stopPending()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, [this] { stopPending(); }, Qt::QueuedConnection);
        return;
    }
    // Loops over a copy, because a stop may end a download at once and onDownloadRunning would
    // then change m_pending during the loop.
    for (AbstractDownload* d : QSet<AbstractDownload*>(m_pending))
        d->doCommand(AdcStop);
}
