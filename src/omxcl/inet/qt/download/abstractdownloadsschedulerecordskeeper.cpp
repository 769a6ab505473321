#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"

AbstractDownloadsScheduleRecordsKeeper::AbstractDownloadsScheduleRecordsKeeper(QObject* parent) : QObject(parent)
{
}

AbstractDownloadsScheduleRecordsKeeper::~AbstractDownloadsScheduleRecordsKeeper() = default;
