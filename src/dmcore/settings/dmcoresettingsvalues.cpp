/*
 * Converts settings between their stored text and typed values, and offers typed readers over the
 * store. A reader goes through text, which turns the key into its stored name and fetches the
 * string, and then through the matching conversion. Nothing is cached and no range is checked.
 */
#include "dmcoresettingsvalues.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "dmcoresettingskeys.h"
#include "qt/misc/portablepathsmapper.h"

bool DmCoreSettingsValues::toBool(const QString& text)
{
    // toLongLong gives 0 when it fails, which covers empty, non-numeric and overflowing text: "2"
    // is on, "1.5" is off.
    return text.toLongLong() != 0;
}

QString DmCoreSettingsValues::fromBool(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

int DmCoreSettingsValues::toInt(const QString& text)
{
    // A number outside the int range reads as 0 and is not clamped: "3000000000" gives 0 here but
    // its full value in toSpeed.
    return text.toInt();
}

QString DmCoreSettingsValues::fromInt(qint64 value)
{
    return QString::number(value);
}

qint64 DmCoreSettingsValues::toSpeed(const QString& text)
{
    return text.toLongLong();
}

QString DmCoreSettingsValues::fromSpeed(qint64 bytesPerSecond)
{
    return QString::number(bytesPerSecond);
}

double DmCoreSettingsValues::toRatio(const QString& text)
{
    return text.toDouble();
}

QString DmCoreSettingsValues::fromRatio(double ratio)
{
    return QString::number(ratio, 'g', 6);
}

QString DmCoreSettingsValues::toFolder(const QString& text, const PortablePathsMapper* mapper)
{
    // Without a mapper the text passes unchanged, so a folder written with a mapper has to be read
    // with one too.
    return mapper ? mapper->mapFromPortable(text) : text;
}

QString DmCoreSettingsValues::fromFolder(const QString& folder, const PortablePathsMapper* mapper)
{
    return mapper ? mapper->mapToPortable(folder) : folder;
}

DownloadScheduleRecord DmCoreSettingsValues::toSchedule(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (text.isEmpty() || parts.size() != 3)
        return {};
    // The parts are parsed one by one, so "1:x:5" does not fall back to the empty schedule but
    // gives 1, 0 and 5.
    return {toInt(parts.at(0)), toInt(parts.at(1)), toInt(parts.at(2))};
}

QString DmCoreSettingsValues::fromSchedule(const DownloadScheduleRecord& schedule)
{
    return QStringLiteral("%1:%2:%3").arg(schedule.days).arg(schedule.fromTime).arg(schedule.toTime);
}

QStringList DmCoreSettingsValues::toTrackerList(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString DmCoreSettingsValues::fromTrackerList(const QStringList& trackers)
{
    QStringList lines = trackers;
    // A null QString compares equal to an empty one, so this removes both kinds.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

QString DmCoreSettingsValues::text(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting)
{
    const QString name = DmCoreSettingsKeys::name(setting);
    // A key outside the enumeration has no name; the store is not asked then, and the typed
    // readers see empty text.
    return name.isEmpty() ? QString() : settings.value(name);
}

bool DmCoreSettingsValues::boolValue(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting)
{
    return toBool(text(settings, setting));
}

int DmCoreSettingsValues::intValue(const QtAppAbstractSettingsManager& settings, DmCoreSettings::Setting setting)
{
    return toInt(text(settings, setting));
}

qint64 DmCoreSettingsValues::speedValue(const QtAppAbstractSettingsManager& settings,
                                        DmCoreSettings::Setting setting)
{
    return toSpeed(text(settings, setting));
}

double DmCoreSettingsValues::ratioValue(const QtAppAbstractSettingsManager& settings,
                                        DmCoreSettings::Setting setting)
{
    return toRatio(text(settings, setting));
}

QString DmCoreSettingsValues::folderValue(const QtAppAbstractSettingsManager& settings,
                                          DmCoreSettings::Setting setting, const PortablePathsMapper* mapper)
{
    return toFolder(text(settings, setting), mapper);
}

DownloadScheduleRecord DmCoreSettingsValues::scheduleValue(const QtAppAbstractSettingsManager& settings,
                                                           DmCoreSettings::Setting setting)
{
    return toSchedule(text(settings, setting));
}

QStringList DmCoreSettingsValues::trackerListValue(const QtAppAbstractSettingsManager& settings,
                                                   DmCoreSettings::Setting setting)
{
    return toTrackerList(text(settings, setting));
}
