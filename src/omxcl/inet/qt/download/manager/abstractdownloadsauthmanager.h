#pragma once

#include "inet/qt/download/manager/abstractdownloadsquestionholder.h"

// Holds a download that stopped on a credentials question until the user has
// answered. The questions are watched by the completed manager; this form
// holds nothing by itself.
class AbstractDownloadsAuthManager : public AbstractDownloadsQuestionHolder
{
    Q_OBJECT
public:
    explicit AbstractDownloadsAuthManager(QObject* parent = nullptr);
    ~AbstractDownloadsAuthManager() override;

    bool isWaitingForAuth(AbstractDownload* d) const { return isHeld(d); }

signals:
    void authProcessed(const AbstractDownload* d, bool retryDownload);

protected:
    void reportProcessed(const AbstractDownload* d, bool retryDownload) override;
};
