// A plug-in package's bytes installed over an older version: whatever the
// entries, nothing lands outside the destination, nothing is left beside it,
// no link comes out of it, a refused package leaves the old version whole, and
// an installed one holds the manifest its information query read.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "appabstractplugininfo.h"
#include "appjsplugininstaller.h"
#include "fuzzsupport.h"
#include "jsplugininfo.h"

VLT_FUZZ_INITIALIZE_WITH_APP()

namespace {

QStringList fuzzUnpackTree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const QString root = fuzzTempDir() + QStringLiteral("/unpack");
    QDir(root).removeRecursively();
    const QString package = fuzzWriteFile(QStringLiteral("unpack/package.zip"), input.rest());
    const QString destination = root + QStringLiteral("/plugins/p");
    fuzzWriteFile(QStringLiteral("unpack/plugins/p/old.js"), "old");

    static AppJsPluginInstaller installer({});
    AbstractError result;
    bool done = false;
    QObject::connect(&installer, &AppJsPluginInstaller::finished, &installer,
                     [&result, &done](bool, QString, QString, AbstractError error, QStringList) {
                         result = error;
                         done = true;
                     });
    // The installer unpacks on its worker and answers in this thread.
    installer.installPlugin(package, destination, false, false);
    QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(&installer, nullptr, &installer, nullptr);
    if (!done)
        __builtin_trap();

    const QStringList all = fuzzUnpackTree(root);
    for (const QString& path : all) {
        if (path != QLatin1String("package.zip") && path != QLatin1String("plugins") &&
            path != QLatin1String("plugins/p") && !path.startsWith(QLatin1String("plugins/p/")))
            __builtin_trap();
        if (QFileInfo(root + QLatin1Char('/') + path).isSymLink())
            __builtin_trap();
    }
    if (result.isError() && fuzzUnpackTree(destination) != QStringList{QStringLiteral("old.js")})
        __builtin_trap();
    QFile installed(destination + QStringLiteral("/manifest.json"));
    if (!result.isError() && installed.open(QIODevice::ReadOnly)) {
        // What the user was asked about, when the query accepts the package,
        // is what was installed.
        AbstractError queryError;
        const QSharedPointer<AppAbstractPluginInfo> asked = installer.queryInfo(package, queryError);
        const JsPluginInfo kept(installed.readAll());
        if (asked && (kept.uuid() != asked->uuid() || kept.permissions() != asked->permissions()))
            __builtin_trap();
    }
    QDir(root).removeRecursively();
    return 0;
}
