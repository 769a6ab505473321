// settings.ini of the data folder, which a user edits by hand: every value
// the program reads from it, read through the program's own settings class.
#include <QFile>

#include "appqsettings.h"
#include "fuzzsupport.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new name each time: QSettings keeps parsed files by name.
    static int serial = 0;
    const QString path = fuzzWriteFile(QStringLiteral("settings-%1.ini").arg(++serial),
                                       QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    {
        AppQSettings s(path);
        s.appLegacyQSettingsImported();
        s.chromeUnpackedExtensionId();
        s.dbDamageCount();
        s.forceConnectRemoteAppId();
        s.importFromVlt5Launched();
        s.uiVersion();
        s.hasUiVersion();
        s.showUiUpdatedBanner();
        s.databaseBackupMinInterval();
        s.dailyDbBackupLastTime();
        s.automaticDbBackupLastTime();
        s.logVerbosityLevel();
        s.logCategories();
        s.localSocketsServer();
        if (s.handOverTimeoutMs() < 0)
            __builtin_trap();
        s.logLtAlerts();
        s.testVersion();
        s.zoom();
        s.scheduledZoom();
        s.scheduledZoom2();
        s.zoom2();
        s.uuid();
        s.allKeys();
    }
    QFile::remove(path);
    return 0;
}
