#pragma once

#include "app/qt/qtsslhost.h"
#include "inet/qt/download/manager/abstractdownloadsquestionholder.h"

#include <QSharedPointer>
#include <QSslCertificate>

class QtAbstractIgnoreSslCertificateErrorsRequestor;

// Holds a download that stopped while a question about its TLS certificate or
// its unknown host is open, until every such question is answered, then
// reports whether to try it again. Engine thread.
class AbstractDownloadsIgnoreSslCertsErrorsManager : public AbstractDownloadsQuestionHolder
{
    Q_OBJECT
public:
    // Without a requestor no question is ever open and nothing is held.
    explicit AbstractDownloadsIgnoreSslCertsErrorsManager(QObject* parent = nullptr);
    explicit AbstractDownloadsIgnoreSslCertsErrorsManager(
        QSharedPointer<QtAbstractIgnoreSslCertificateErrorsRequestor> requestor, QObject* parent = nullptr);
    ~AbstractDownloadsIgnoreSslCertsErrorsManager() override;

    bool isWaitingForAnswer(AbstractDownload* d) const { return isHeld(d); }
    bool hasPendingRequest(AbstractDownload* d) const override;
    static bool certificateConcernsDownload(const QSslCertificate& cert, const AbstractDownload* d);
    static bool hostConcernsDownload(const QtSslHost& host, const AbstractDownload* d);

signals:
    void ignoreErrorsRequestProcessed(const AbstractDownload* d, bool retryDownload);

protected:
    void reportProcessed(const AbstractDownload* d, bool retryDownload) override;

private slots:
    void onIgnoreErrorsRequestFinished(QSslCertificate cert, bool ignoreAllErrors);
    void onAddKnownHostRequestFinished(QtSslHost host, bool accepted);

private:
    QSharedPointer<QtAbstractIgnoreSslCertificateErrorsRequestor> m_requestor;
};
