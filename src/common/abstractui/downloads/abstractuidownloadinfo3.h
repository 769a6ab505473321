#pragma once

#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfos3Keeper;
class AbstractUiDownloadInfo3ConvertResult;

// A download's converted files (the results of the conversions to mp3 and to
// mp4), asked of the keeper again whenever it reports the download.
class AbstractUiDownloadInfo3 : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* mp3 READ mp3 CONSTANT)
    Q_PROPERTY(QObject* mp4 READ mp4 CONSTANT)

public:
    AbstractUiDownloadInfo3(qint64 id, QSharedPointer<AbstractDownloadsInfos3Keeper> keeper, QObject* parent = nullptr);
    ~AbstractUiDownloadInfo3() override;

    QObject* mp3() const;
    QObject* mp4() const;

private slots:
    void update();
    void updateIfRequired(qint64 id);

private:
    qint64 m_id;
    QSharedPointer<AbstractDownloadsInfos3Keeper> m_keeper;
    AbstractUiDownloadInfo3ConvertResult* m_mp3;
    AbstractUiDownloadInfo3ConvertResult* m_mp4;
};
