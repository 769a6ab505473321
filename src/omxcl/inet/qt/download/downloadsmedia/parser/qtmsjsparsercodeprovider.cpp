/*
 * Loads a plug-in's script files as a whole or not at all. acquire() reads local files directly
 * and makes a download for each other URL; onDownloadRunning() collects these as they stop. Either
 * complete() publishes the full list or fail() drops everything, and both report through finished.
 */
#include "qtmsjsparsercodeprovider.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"
#include "qtapplogstream.h"

#include <QFile>

namespace {
constexpr quint64 kCodeDownloadFlags = 0x20000 | 0x40000;

// Deletion is deferred because the last reference can go while the download is still emitting its
// own signal.
void deleteDownloadLater(AbstractDownload* download)
{
    if (download)
        download->deleteLater();
}
}

QtMsJsParserCodeProvider::QtMsJsParserCodeProvider(const QList<QUrl>& urls,
                                                   QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                                   QObject* parent)
    : QObject(parent), m_urls(urls), m_factory(std::move(factory))
{
}

QtMsJsParserCodeProvider::~QtMsJsParserCodeProvider() = default;

void QtMsJsParserCodeProvider::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
}

QDateTime QtMsJsParserCodeProvider::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

void QtMsJsParserCodeProvider::acquire(bool forceReload)
{
    // The load under way answers this call too, even one that asks for a forced reload.
    if (!m_pending.isEmpty())
        return;
    if (forceReload)
        m_items.clear();
    if (!m_items.isEmpty()) {
        emit finished(AbstractError());
        return;
    }
    if (m_urls.isEmpty()) {
        emit finished(genericError(2, "qtmsjsparsercodeprovider,55"));
        return;
    }
    // Slots follow the URL order: if downloads 0, 1 and 2 end as 2, 0, 1, the list still reads 0,
    // 1, 2.
    m_loading = QList<JsCodeItem>(m_urls.size());
    for (int i = 0; i < m_urls.size(); ++i) {
        const QUrl& url = m_urls.at(i);
        if (url.isLocalFile()) {
            QFile file(url.toLocalFile());
            if (!file.open(QIODevice::ReadOnly)) {
                // Downloads already made for earlier URLs have not been started yet; fail() lets
                // them go.
                fail(qtFileError(file, "qtmsjsparsercodeprovider,69"));
                return;
            }
            m_loading[i] = {file.fileName(), QString::fromUtf8(file.readAll())};
            continue;
        }
        AbstractDownloadPersistentInfo info;
        info.source.url = url;
        info.flags |= kCodeDownloadFlags;
        const auto factory = m_factory.toStrongRef();
        if (!factory) {
            fail(genericError(2, "qtmsjsparsercodeprovider,94"));
            return;
        }
        AbstractError error;
        std::unique_ptr<AbstractDownload> download = factory->createDownload(true, info, &error, QString(), -1, nullptr);
        if (!download) {
            fail(error);
            return;
        }
        QSharedPointer<AbstractDownload> held(download.release(), deleteDownloadLater);
        connect(held.data(), &AbstractDownload::running, this, &QtMsJsParserCodeProvider::onDownloadRunning);
        // Keyed by the raw pointer to match sender(); the value keeps the download alive and
        // remembers its slot.
        m_pending.insert(held.data(), {held, i});
    }
    if (m_pending.isEmpty()) {
        complete();
        return;
    }
    // Started from a copy, and after all are registered: a download that stops at once changes
    // m_pending during the loop, and an early one must not look like the last.
    const auto pending = m_pending;
    for (const auto& entry : pending)
        entry.first->doCommand(AdcStart);
}

void QtMsJsParserCodeProvider::onDownloadRunning(bool isRunning)
{
    if (isRunning || m_pending.isEmpty())
        return;
    auto* download = qobject_cast<AbstractDownload*>(sender());
    const auto it = m_pending.find(download);
    if (it == m_pending.end())
        return;
    const AbstractDownloadPersistentInfo& info = download->info();
    if (info.lastError->isError()) {
        fail(info.lastError);
        return;
    }
    // Without a file the name is empty, but the code is still kept.
    const QString name = info.files.isEmpty() ? QString() : info.files.first().path;
    m_loading[it->second] = {name, QString::fromUtf8(info.destination.data)};
    disconnect(download, nullptr, this, nullptr);
    m_pending.erase(it);
    if (m_pending.isEmpty())
        complete();
}

void QtMsJsParserCodeProvider::fail(const AbstractError& error)
{
    // Half a plug-in must never pass for the whole one later.
    for (const auto& entry : std::as_const(m_pending))
        disconnect(entry.first.data(), nullptr, this, nullptr);
    m_pending.clear();
    m_loading.clear();
    m_items.clear();
    emit finished(error);
}

void QtMsJsParserCodeProvider::complete()
{
    // Items and time are set before finished, because a listener may read them straight from the
    // signal.
    m_items = m_loading;
    m_loading.clear();
    m_timeLoaded = now();
    emit finished(AbstractError());
}
