#pragma once

#include "inet/qt/download/manager/abstractdownloadpersistentinfo3.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3access.h"

#include <QList>
#include <QObject>

// Keeps each download's record of converted files. isInfoAvailable and
// availableInfo answer at once; query answers with the signal info; update
// and remove end with updated and removed.
class AbstractDownloadsInfos3Keeper : public QObject, public AbstractDownloadsInfos3Access
{
    Q_OBJECT
public:
    explicit AbstractDownloadsInfos3Keeper(QObject* parent = nullptr);
    ~AbstractDownloadsInfos3Keeper() override;

    bool isInfoAvailable(qint64 id) const override = 0;
    // An empty record when there is none.
    AbstractDownloadPersistentInfo3 availableInfo(qint64 id) const override = 0;

signals:
    void info(qint64 id, AbstractDownloadPersistentInfo3 info);
    void updated(qint64 id);
    void removed(QList<qint64> ids);

public slots:
    virtual void query(qint64 id) = 0;
    // Merges the parts that `fields` selects into the stored record.
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info, quint64 fields) override = 0;
    void update(qint64 id, const AbstractDownloadPersistentInfo3& info)
    {
        update(id, info, AbstractDownloadPersistentInfo3::AllFields);
    }
    virtual void remove(QList<qint64> ids) = 0;
};
