#pragma once

#include <QObject>
#include <QString>
#include <QWeakPointer>

class AbstractDownloadsNetworkRequestsLogger;
class AbstractDownloadsSimpleFactory;

// Hands scripts fresh download objects.
class QtJsAbstractDownloadFactory : public QObject
{
    Q_OBJECT
public:
    QtJsAbstractDownloadFactory(QWeakPointer<AbstractDownloadsSimpleFactory> factory,
                                QWeakPointer<AbstractDownloadsNetworkRequestsLogger> requestsLogger,
                                const QString& moduleUid, bool markDownloads, QObject* parent = nullptr);

    Q_INVOKABLE QObject* create();

private:
    QWeakPointer<AbstractDownloadsSimpleFactory> m_factory;
    QWeakPointer<AbstractDownloadsNetworkRequestsLogger> m_requestsLogger;
    const QString m_moduleUid;
    const bool m_markDownloads;
};
