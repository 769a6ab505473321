#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsMiscFlagsStore;

// A word of further flag bits per download (bit 1: the allowed-duplicate
// mark), kept apart from the download's record. With a store and the infos
// keeper, the flags of known downloads are stored; flags set before a download
// is added wait in memory and join the stored ones at its add; a removed
// download's row goes with it. Without them the flags live in memory only.
// Engine thread; the two operations also from any other.
class AbstractDownloadsMiscFlagsManager : public QObject
{
    Q_OBJECT
public:
    enum MiscFlag { AllowedDuplicate = 0x1 };

    explicit AbstractDownloadsMiscFlagsManager(QObject* parent = nullptr);
    AbstractDownloadsMiscFlagsManager(QSharedPointer<AbstractDownloadsMiscFlagsStore> store,
                                      QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                      QObject* parent = nullptr);
    ~AbstractDownloadsMiscFlagsManager() override;

    // True when the download's flags (stored or still pending) share a bit with the mask.
    virtual bool hasFlags(qint64 id, int mask) const;
    virtual void setFlags(qint64 id, int flags, bool set);

private slots:
    void onInfosReseted();
    void onInfosAdded(QList<qint64> ids);
    void onInfosRemoved(QList<qint64> ids);

private:
    bool isKnown(qint64 id) const;

    QSharedPointer<AbstractDownloadsMiscFlagsStore> m_store;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    mutable QMutex m_mutex;
    QHash<qint64, quint64> m_storedFlags;
    QHash<qint64, quint64> m_pendingFlags;
};
