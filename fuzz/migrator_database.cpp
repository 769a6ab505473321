// The previous version's database, a file migrator finds in the user's data
// folder and reads whole: the input is that file, read in both modes and by
// the print option, and collected into an import set that nothing writes.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>

#include "app/qt/qtqobjectstracker.h"
#include "dataimportmanagerfromvlt5tovlt6.h"
#include "fuzzsupport.h"
#include "migratorcommand.h"
#include "settingsmgr.h"
#include "vlt5data.h"
#include "vlt6data.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* sink = std::fopen("/dev/null", "w");
    // The current database of the temporary home; only read by the collection.
    // Kept to the process's end: its database outlives no application object.
    static const auto* targetHolder = new QSharedPointer<Vlt6Data>(makeTrackedQObject<Vlt6Data>());
    const QSharedPointer<Vlt6Data>& target = *targetHolder;
    if (target->openFailed())
        __builtin_trap();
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
        auto all = makeTrackedQObject<Vlt5Data>(false);
        if (all->isValid()) {
            for (auto it = all->downloadInfos.cbegin(); it != all->downloadInfos.cend(); ++it)
                it.value().hasPartialFileName();
            AbstractError error;
            DataImportManagerFromVlt5ToVlt6 manager(all, target);
            manager.setSystemThemeReader([] { return QtSystemTheme::Dark; });
            manager.collect(error);
        }
    }
    MigratorCommand::printSetting(QStringLiteral("ExpectingUpdateToVersion"), sink);
    MigratorCommand::printSetting(QStringLiteral("Unknown"), sink);
    return 0;
}
