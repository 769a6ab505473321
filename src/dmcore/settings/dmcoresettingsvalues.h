#pragma once

#include <QString>
#include <QStringList>
#include "dmcoresettings.h"
#include "inet/qt/download/downloadschedulerecord.h"

class PortablePathsMapper;
class QtAppAbstractSettingsManager;

// The text forms of engine settings values. Reading never fails: a text that
// does not parse reads as off, 0 or empty, and the caller decides on ranges.
class DmCoreSettingsValues
{
public:
    DmCoreSettingsValues() = delete;

    // Any non-zero decimal integer is on; "true", "" and "x" are off.
    static bool toBool(const QString& text);
    static QString fromBool(bool on);
    static int toInt(const QString& text);
    static QString fromInt(qint64 value);
    // Bytes per second; 0 is no limit.
    static qint64 toSpeed(const QString& text);
    static QString fromSpeed(qint64 bytesPerSecond);
    static double toRatio(const QString& text);
    // 6 significant digits, the shorter of fixed and exponent notation.
    static QString fromRatio(double ratio);
    // Folders are stored portable whenever a mapper is given.
    static QString toFolder(const QString& text, const PortablePathsMapper* mapper);
    static QString fromFolder(const QString& folder, const PortablePathsMapper* mapper);
    // "days:from:to"; a text of any other shape reads as the empty schedule.
    static DownloadScheduleRecord toSchedule(const QString& text);
    static QString fromSchedule(const DownloadScheduleRecord& schedule);
    // One URL a line; empty lines are dropped.
    static QStringList toTrackerList(const QString& text);
    static QString fromTrackerList(const QStringList& trackers);

    // A setting of the store read under its stored name.
    static QString text(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting);
    static bool boolValue(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting);
    static int intValue(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting);
    static qint64 speedValue(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting);
    static double ratioValue(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting);
    static QString folderValue(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting,
                               const PortablePathsMapper* mapper);
    static DownloadScheduleRecord scheduleValue(const QtAppAbstractSettingsManager& settings,
                                                DmCoreSettings::Setting setting);
    static QStringList trackerListValue(const QtAppAbstractSettingsManager& settings,
                                        DmCoreSettings::Setting setting);
};
