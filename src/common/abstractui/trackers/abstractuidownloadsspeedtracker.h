#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsSpeedTracker;

// Average speeds of one download over about the last half minute.
class AbstractUiDownloadsSpeedTracker : public QObject
{
    Q_OBJECT

public:
    AbstractUiDownloadsSpeedTracker(QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker,
                                    QObject* parent = nullptr);
    ~AbstractUiDownloadsSpeedTracker() override;

    // Bytes per second; 0 without samples.
    Q_INVOKABLE qlonglong averageDownloadSpeed(qlonglong downloadId) const;
    Q_INVOKABLE qlonglong averageUploadSpeed(qlonglong downloadId) const;

private:
    QSharedPointer<AbstractDownloadsSpeedTracker> m_speedTracker;
};
