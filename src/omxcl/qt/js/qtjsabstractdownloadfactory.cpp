#include "qt/js/qtjsabstractdownloadfactory.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/js/qtjsabstractdownload.h"

QtJsAbstractDownloadFactory::QtJsAbstractDownloadFactory(
    QWeakPointer<AbstractDownloadsSimpleFactory> factory,
    QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger, const QString& moduleUid, bool markDownloads,
    QObject* parent)
    : QObject(parent), m_factory(std::move(factory)), m_requestsLogger(std::move(requestsLogger)),
      m_moduleUid(moduleUid), m_markDownloads(markDownloads)
{
}

QObject* QtJsAbstractDownloadFactory::create()
{
    return trackQObject(new QtJsAbstractDownload(m_factory, m_requestsLogger, m_moduleUid, m_markDownloads));
}
