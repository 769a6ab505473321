#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;

// Makes the record of a batch parent, the download grouping the downloads of
// one multi-link request, and hands out folder names no earlier batch and no
// existing folder uses. uniqueFolderName may be called from any thread.
class BatchDownloadsHelper : public QObject
{
    Q_OBJECT
public:
    static const QString ModuleUid;

    explicit BatchDownloadsHelper(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QObject* parent = nullptr);
    ~BatchDownloadsHelper() override;

    AbstractDownloadPersistentInfo makeBatchParentInfo(
        const QList<QSharedPointer<AbstractDownloadPersistentInfo>>& infos) const;
    // The name, else "name (n)" with the next free n; empty for an empty name or folder.
    QString uniqueFolderName(const QString& name, const QString& folder);
    // "base (12)" gives base and 12; any other name itself and 0.
    static void splitNumberedName(const QString& name, QString& base, int& number);

private:
    void seedNextNumbers();

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QMutex m_mutex;
    QHash<QString, int> m_nextNumbers;
    bool m_seeded = false;
};
