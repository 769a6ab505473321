/*
 * Declares the receiving half of the schedule records mirror, which requests all records on
 * connect and writes what arrives into a shared keeper.
 */
#pragma once

#include <QSharedPointer>

#include "qtabstractlxipcpart.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"

// Keeps a user interface's schedule records equal to the engine's.
class LxIpcDownloadsScheduleRecordsClient : public QtAbstractLxIpcPart
{
    Q_OBJECT
public:
    explicit LxIpcDownloadsScheduleRecordsClient(QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> keeper, QObject* parent = nullptr);

    // Must stay the same as the name the server class sends.
    static QString name() { return QStringLiteral("downloadsScheduleRecords"); }

public slots:
    void processLx(QVariantHash hash) override;
    void onConnectChanged(bool connected) override;

private:
    // Shared ownership keeps the keeper alive at least as long as this object.
    QSharedPointer<AbstractDownloadsScheduleRecordsKeeper> m_keeper;
};
