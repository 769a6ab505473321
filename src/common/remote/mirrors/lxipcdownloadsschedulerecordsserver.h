/*
 * Declares the part that answers requests for schedule records in processLx and has one slot for a
 * reset and three that each take a single record's id.
 */
#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"

// Serves the engine's schedule records ("downloadsScheduleRecords").
class LxIpcDownloadsScheduleRecordsServer : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsScheduleRecordsServer(QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper, QObject* parent = nullptr);

    static QString name() { return QStringLiteral("downloadsScheduleRecords"); }

public slots:
    void processLx(QVariantHash hash) override;

private slots:
    void onReseted();
    // The slots take qlonglong and sendRecord takes qint64; both are 64 bits wide in Qt, so no id
    // is narrowed.
    void onAdded(qlonglong id);
    void onChanged(qlonglong id);
    void onRemoved(qlonglong id);

private:
    QVariantList snapshot() const;
    void sendRecord(const QString& reason, qint64 id);

    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_keeper;
};
