#pragma once

#include <QJsonDocument>
#include <QMetaType>
#include <QString>

// What the engine asks of a download.
enum AbstractDownloadCommand {
    AdcQueryInfo = 0,
    AdcQueryInfo2 = 1,
    AdcStart = 2,
    AdcStop = 3,
    AdcRestart = 4,
    AdcCheckRemoteResourceChanged = 5,
    AdcFinalize = 6,
};

// 2 and 3 both mean the same download, found by GUID types 1 and 2.
enum CompareDownloadsResult { CdrDifferent = 0, CdrSameByGuid = 2, CdrSameByGuid2 = 3 };

// Bits of currentTasks().
enum AbstractDownloadTask : quint64 { AdtTransfer = 1, AdtProduceOutputFile = 16 };

enum AbstractDownloadType { DtUnknown = 0, DtPlaylist = 1, DtChannel = 2, DtVideo = 4 };

// Extra data sent with a download-error report.
struct AbstractDownloadErrorReportData
{
    QString errorType;
    QJsonDocument data;
};

Q_DECLARE_METATYPE(AbstractDownloadCommand)
Q_DECLARE_METATYPE(CompareDownloadsResult)
Q_DECLARE_METATYPE(AbstractDownloadType)
