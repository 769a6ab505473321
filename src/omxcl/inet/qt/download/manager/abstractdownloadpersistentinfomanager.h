#pragma once

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadInfoChanger;
class AbstractDownloadsInfosChanger;

// One download's persistent record, its changer and a signal when it changed,
// for a record the keeper holds or for a stand-alone one (a download being
// built, a record of a new-downloads request).
class AbstractDownloadPersistentInfoManager : public QObject
{
    Q_OBJECT
public:
    // Stand-alone record; the changer may be null.
    AbstractDownloadPersistentInfoManager(AbstractDownloadsInfosKeeper::InfoRef ref,
                                          QSharedPointer<AbstractDownloadInfoChanger> changer, qint64 id,
                                          QObject* parent = nullptr);
    // The keeper's record of the id; an id the keeper lacks gives an empty reference.
    AbstractDownloadPersistentInfoManager(qint64 id, QSharedPointer<AbstractDownloadsInfosKeeper> keeper,
                                          QSharedPointer<AbstractDownloadsInfosChanger> infosChanger,
                                          QObject* parent = nullptr);
    ~AbstractDownloadPersistentInfoManager() override;

    qint64 id() const { return m_id; }
    const AbstractDownloadsInfosKeeper::InfoRef& infoRef() const { return m_ref; }
    QSharedPointer<AbstractDownloadInfoChanger> changer() const { return m_changer; }
    // Null for a stand-alone record.
    QSharedPointer<AbstractDownloadsInfosKeeper> keeper() const { return m_keeper; }

signals:
    void infoChanged();

private slots:
    void onInfosChanged(QList<qint64> ids);

private:
    void connectChanger();

    qint64 m_id = -1;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_keeper;
    QSharedPointer<AbstractDownloadsInfosChanger> m_infosChanger;
    AbstractDownloadsInfosKeeper::InfoRef m_ref;
    QSharedPointer<AbstractDownloadInfoChanger> m_changer;
};
