#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <functional>

class AbstractDownload;
class AbstractDownloadsInfosKeeper;

// Mirrors the keeper's records into a store: every added or changed record is
// pending until written; removed records lose their row at once.
class AbstractDownloadsSerializer : public QObject
{
    Q_OBJECT
public:
    AbstractDownloadsSerializer(QSharedPointer<AbstractDownloadsInfosKeeper> infos, QObject* parent = nullptr);
    ~AbstractDownloadsSerializer() override;

    QSharedPointer<AbstractDownloadsInfosKeeper> infos() const { return m_infos; }
    QSet<qint64> pendingIds() const { return m_pendingIds; }
    // Writes of records handed to the store since the start, each one
    // transaction however many records it holds.
    quint64 writesCount() const { return m_writesCount; }
    // Transactions the store made for them; a store that groups writes makes fewer.
    virtual quint64 commitsCount() const { return m_writesCount; }
    // Returns once every write handed over so far is in the store: for what
    // must be durable before its caller goes on (an add before it is announced).
    virtual void waitForWrites() {}
    // Called in this object's thread once everything handed over so far is
    // in the store (or failed and pending again).
    virtual void whenWritten(std::function<void()> callback) { callback(); }

signals:
    void loadedAll(bool hasErrors);

public slots:
    virtual void loadAll() = 0;
    void save(QList<qint64> ids);
    void saveAll();
    void registerDownload(AbstractDownload* dld, bool doRegister);

protected:
    virtual void saveInfos(QList<qint64> ids) = 0;
    virtual void removeInfos(QList<qint64> ids) = 0;

    // For a store whose write failed: the ids whose records the keeper still
    // holds are pending again, so a later save writes them.
    void requeueFailed(const QList<qint64>& ids);

protected slots:
    void onDownloadChanged(AbstractDownload* download);
    void onInfoChanged(QList<qint64> ids);
    void onInfoAdded(QList<qint64> ids);
    void onInfoRemoved(QList<qint64> ids);

protected:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;

private:
    QSet<qint64> m_pendingIds;
    quint64 m_writesCount = 0;
};
