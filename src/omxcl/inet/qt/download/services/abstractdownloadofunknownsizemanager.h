#pragma once

#include <QObject>
#include <QWeakPointer>

class AbstractDownload;

// Stops a download of unknown total size once it has downloaded maxSize
// bytes; looks at it once a second while it runs. Does not keep it alive.
class AbstractDownloadOfUnknownSizeManager : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadOfUnknownSizeManager(QWeakPointer<AbstractDownload> download, qint64 maxSize,
                                         QObject* parent = nullptr);

    bool maxSizeReached() const { return m_maxSizeReached; }

private slots:
    void check();

private:
    QWeakPointer<AbstractDownload> m_download;
    qint64 m_maxSize;
    bool m_maxSizeReached = false;
};
