#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>

class AbstractDownload;

// Holds a watched download that stopped while a question to the user concerns
// it, until the answers are in, then reports whether to try it again. What a
// question is and when it concerns a download is the deriving manager's.
class AbstractDownloadsQuestionHolder : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsQuestionHolder(QObject* parent = nullptr);
    ~AbstractDownloadsQuestionHolder() override;

    // A null download is ignored; adding twice changes nothing; removing
    // drops a held download without a report.
    virtual void registerDownload(AbstractDownload* d, bool add);
    virtual bool isDownloadRegistered(AbstractDownload* d) const;
    // An open question concerns the download.
    virtual bool hasPendingRequest(AbstractDownload* d) const;
    bool isHeld(AbstractDownload* d) const { return m_held.contains(d); }

protected:
    // Records a positive answer for a held download.
    void setRetry(AbstractDownload* d);
    // Ends the hold with the decision collected so far and reports it.
    void releaseDownload(AbstractDownload* d);
    // An answer arrived: a positive one marks the held downloads it concerns
    // for a retry; every held download that no open question concerns any
    // more is released, and the reports follow once all are looked at.
    void processAnswer(bool positive, const std::function<bool(AbstractDownload*)>& concerns);
    // A download that stops again while held starts its decision anew.
    void setResetDecisionOnRepeatedStop(bool reset) { m_resetDecisionOnRepeatedStop = reset; }
    virtual void onHeld(AbstractDownload* d, bool held);
    virtual void reportProcessed(const AbstractDownload* d, bool retryDownload) = 0;

private:
    void onDownloadRunning(AbstractDownload* d, bool isRunning);

private:
    QSet<AbstractDownload*> m_registered;
    QHash<AbstractDownload*, bool> m_held;
    bool m_resetDecisionOnRepeatedStop = false;
};
