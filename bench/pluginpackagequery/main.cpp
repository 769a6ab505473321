// The information query of a package of many entries, and the steps under it,
// each timed over several calls in one process. Prints one line a step:
// "step=... calls=... median_ms=... min_ms=...".
// Usage: pluginpackagequerybench [ENTRIES [CALLS [STEP]]] (STEP alone: for a profile of it)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <quazip.h>

#include "appabstractplugininfo.h"
#include "appjsplugininstaller.h"
#include "archiveentriescheck.h"
#include "testpluginpackages.h"

namespace {

// Empty lets every step run; main sets it from the third argument before the first step is timed.
QByteArray onlyStep;

// Prints figures only if every call returned true. The first failed call is reported on stderr and
// ends this step alone: the later steps still run and the exit status stays 0. Needs at least one
// call, since the figures are read from the list.
void timeStep(const char* step, int calls, const std::function<bool()>& run)
{
    if (!onlyStep.isEmpty() && onlyStep != step)
        return;
    QList<double> ms;
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run()) {
            std::fprintf(stderr, "pluginpackagequerybench: %s failed\n", step);
            return;
        }
        ms << timer.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    // Nine calls give index 4, the true middle; an even count such as 4 gives index 2, the upper
    // of the two middle times.
    std::printf("step=%s calls=%d median_ms=%.1f min_ms=%.1f\n", step, calls, ms.at(ms.size() / 2), ms.first());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const int calls = argc > 2 ? QByteArray(argv[2]).toInt() : 9;
    onlyStep = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("many.vlx"));
    if (!TestPluginPackages::writeManyFilesZip(package, QStringLiteral("0b8e6c1a-4f7d-4e2b-9a35-d61f0c8e7b42"),
                                               entries)) {
        std::fprintf(stderr, "pluginpackagequerybench: cannot write the package\n");
        return 1;
    }
    const QString folder = dir.filePath(QStringLiteral("into"));
    const AppJsPluginInstaller installer{QByteArray()};
    // The temporary archive object is destroyed inside the call, so its teardown is part of the
    // measured time.
    timeStep("open", calls, [&] { return QuaZip(package).open(QuaZip::mdUnzip); });
    timeStep("list", calls, [&] {
        QuaZip zip(package);
        return zip.open(QuaZip::mdUnzip) && !zip.getFileInfoList64().isEmpty();
    });
    timeStep("entries_check", calls, [&] {
        // The folder is only a path to check the entries against; main does not create it. Any
        // result other than Inside fails the step.
        return checkArchiveEntries(package, folder, AppJsPluginInstaller::maxUnpackedSize) ==
               ArchiveEntriesCheck::Inside;
    });
    timeStep("manifest", calls, [&] {
        QByteArray manifest;
        return AppJsPluginInstaller::readManifest(package, manifest);
    });
    timeStep("query", calls, [&] {
        AbstractError error;
        return !installer.queryInfo(package, error).isNull();
    });
    return 0;
}
