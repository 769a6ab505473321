// The previous version's database, a file migrator finds in the user's data
// folder and reads whole: the input is that file, read in both modes and by
// the print option, and turned into the import's new download records.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

#include "fuzzsupport.h"
#include "migratorcommand.h"
#include "settingsmgr.h"
#include "vlt5data.h"
#include "vlt5downloadscollector.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    const QString folder = Vlt5Data::dataFolder();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/vlt.sqlite");
    QFile::remove(path + QStringLiteral("-journal"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    {
        Vlt5Data settingsOnly(true);
        if (settingsOnly.isValid() && !settingsOnly.settingsMgr)
            __builtin_trap();
    }
    {
        Vlt5Data all;
        if (all.isValid()) {
            for (auto it = all.downloadInfos.cbegin(); it != all.downloadInfos.cend(); ++it)
                it.value().hasPartialFileName();
            // The collecting step on what was read, into a set nothing writes.
            AbstractError error;
            const QSet<QString> noTorrents;
            Vlt5DownloadsCollector collector(all, QSharedPointer<std::atomic<qint64>>::create(1), noTorrents, error);
            collector.collect();
        }
    }
    MigratorCommand::printSetting(QStringLiteral("ExpectingUpdateToVersion"), sink);
    MigratorCommand::printSetting(QStringLiteral("Unknown"), sink);
    return 0;
}
