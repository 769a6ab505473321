/*
 * Sends one information query through a download from the factory and deletes itself when the
 * query stops running or cannot begin. A call from another thread is first queued to the object's
 * own thread.
 */
#include "simplestcountercaller.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadssimplefactory.h"

#include <QThread>

SimplestCounterCaller::SimplestCounterCaller(QSharedPointer<AbstractDownloadsSimpleFactory> factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory))
{
    // Qt cannot move an object that has a parent to another thread.
    if (m_factory && m_factory->thread() != thread() && !parent)
        moveToThread(m_factory->thread());
}

SimplestCounterCaller::~SimplestCounterCaller() = default;

void SimplestCounterCaller::callAndDestroySelf(QUrl url)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, url] { callAndDestroySelf(url); }, Qt::QueuedConnection);
        return;
    }
    const QString scheme = url.scheme().toLower();
    if (!m_factory || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        deleteLater();
        return;
    }
    AbstractDownloadPersistentInfo info;
    info.source.url = url;
    AbstractDownload* d = m_factory->createDownload(true, info, nullptr, QString(), -1, this).release();
    if (!d) {
        deleteLater();
        return;
    }
    // Connected before the command is given, so a query that ends inside doCommand() still deletes
    // the caller.
    connect(d, &AbstractDownload::running, this, &SimplestCounterCaller::onDownloadRunning);
    d->doCommand(AdcQueryInfo2);
}

void SimplestCounterCaller::onDownloadRunning(bool isRunning)
{
    if (!isRunning)
        deleteLater();
}
