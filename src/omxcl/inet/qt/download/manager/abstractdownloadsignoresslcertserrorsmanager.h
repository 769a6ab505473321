#pragma once

#include "inet/qt/download/manager/abstractdownloadsquestionholder.h"

// Holds a download that stopped on a question about its TLS certificate or an
// unknown host until the user has answered. The questions are watched by the
// completed manager; this form holds nothing by itself.
class AbstractDownloadsIgnoreSslCertsErrorsManager : public AbstractDownloadsQuestionHolder
{
    Q_OBJECT
public:
    explicit AbstractDownloadsIgnoreSslCertsErrorsManager(QObject* parent = nullptr);
    ~AbstractDownloadsIgnoreSslCertsErrorsManager() override;

    bool isWaitingForAnswer(AbstractDownload* d) const { return isHeld(d); }

signals:
    void ignoreErrorsRequestProcessed(const AbstractDownload* d, bool retryDownload);

protected:
    void reportProcessed(const AbstractDownload* d, bool retryDownload) override;
};
