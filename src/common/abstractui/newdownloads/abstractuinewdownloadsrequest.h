#pragma once

#include "inet/qt/download/abstractdownloadsui.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"

#include <QObject>
#include <QString>

class AbstractUiDownloadInfo;

// One new-downloads request handed to QML: a copy of the job, whose records
// it shares, with its downloads, their selection and their module.
class AbstractUiNewDownloadsRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong id READ id CONSTANT)
    Q_PROPERTY(int downloadCount READ downloadCount CONSTANT)
    Q_PROPERTY(AbstractDownloadsUi::DownloadType preferredDownloadType READ preferredDownloadType CONSTANT)

public:
    // Records without a creator become the user's (1), in the passed job too.
    explicit AbstractUiNewDownloadsRequest(const AbstractNewDownloadsRequestJob& job, QObject* parent = nullptr);
    ~AbstractUiNewDownloadsRequest() override;

    qlonglong id() const { return m_job.id; }
    int downloadCount() const { return int(m_job.request.downloads.size()); }
    AbstractDownloadsUi::DownloadType preferredDownloadType() const;

    // Indices outside downloadCount give null, false or nothing.
    // A new read-only object without a parent; the caller owns it.
    Q_INVOKABLE AbstractUiDownloadInfo* downloadInfo(int index) const;
    Q_INVOKABLE bool isDownloadSelected(int index) const;
    Q_INVOKABLE void setDownloadSelected(int index, bool selected);
    // The record is replaced by a changed copy: jobs copied before keep the old uid.
    Q_INVOKABLE void setDownloadModuleUid(int index, QString uid);

    const AbstractNewDownloadsRequestJob& job() const { return m_job; }

private:
    bool isValidIndex(int index) const;

    AbstractNewDownloadsRequestJob m_job;
};
