#pragma once

#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"

// The converted-files records of an engine in another process: it stores
// nothing, turns every call into a request signal and every answer into the
// keeper's own signals, always in its own thread.
class RemoteDownloadsInfos3Keeper : public AbstractDownloadsInfos3Keeper
{
    Q_OBJECT
public:
    explicit RemoteDownloadsInfos3Keeper(QObject* parent = nullptr);

    bool isInfoAvailable(qint64 id) const override;
    AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const override;

signals:
    void queryRequested(qint64 id);
    void updateRequested(qint64 id, AbstractDownloadPersistentInfo3 info, quint64 fields);
    void removeRequested(QList<qint64> ids);

public slots:
    void query(qint64 id) override;
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) override;
    void remove(QList<qint64> ids) override;

    void gotInfo(qint64 id, AbstractDownloadPersistentInfo3 info);
    void onUpdated(qint64 id);
    void onRemoved(QList<qint64> ids);

private:
    // Runs `call` in this object's thread: at once there, posted elsewhere.
    template <class Call>
    bool repostUnlessOwnThread(Call call);
};
