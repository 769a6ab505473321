#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadPersistentInfoManager;

// The downloaded parts of a download, or of one of its files, as a fixed
// number of on/off cells: a cell is on once the bytes it stands for are done.
class AbstractUiDownloadProgressMap : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<bool> map READ map NOTIFY mapChanged)

public:
    // fileIndex -1: the whole download; mapSize below 1 gives one cell.
    AbstractUiDownloadProgressMap(QSharedPointer<AbstractDownloadPersistentInfoManager> manager, int fileIndex,
                                  int mapSize, QObject* parent = nullptr);
    ~AbstractUiDownloadProgressMap() override;

    QList<bool> map() const { return m_map; }

signals:
    void mapChanged();

private slots:
    void update();
    void onInfosChanged(QList<qint64> ids);

private:
    void takeChildIds();

    QSharedPointer<AbstractDownloadPersistentInfoManager> m_manager;
    int m_fileIndex;
    int m_mapSize;
    QList<bool> m_map;
    bool m_selectedFilesOnly = true;
    QList<qint64> m_childIds;
};
