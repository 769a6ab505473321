// The download's speed in the real vlt while a plug-in misbehaves, beside its
// speed while none does. One run starts vlt (its window shown, on an Xvfb
// display and a session bus of the run's own) over a fresh home, starts a
// throttled nginx download and, once its first bytes landed, measures the bytes
// that land over one window:
//   quiet    a second link handed over, answered at once by an installed
//            plug-in; the window is the call bound's length from the handover
//   hung     the same link, on which the plug-in's isSupportedSource never
//            returns; the window runs from the handover to the log's
//            "ran past" at the call bound's end
//   install  a package of 20,000 entries installed from the add-ons page;
//            the window is its unpack, from its folder's first appearance to
//            the installed folder's
// Prints one line: "mode=... window_ms=... window_bytes=... mib_per_s=...".
// Usage: pluginisolationbench quiet|hung|install [MIB_PER_S [FILE_MIB [BOUND_MS]]]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

#include "e2eaccessibility.h"
#include "e2eaddonspage.h"
#include "e2edesktop.h"
#include "e2ehand.h"
#include "e2enginx.h"
#include "e2epayload.h"
#include "e2escriptplugin.h"
#include "e2euser.h"
#include "testpluginpackages.h"

namespace {

constexpr int WaitMs = 120000;
const QString PackageUuid = QStringLiteral("b5d1e0a7-2c94-4f38-9e61-07a3c8f4d2b9");
const QString PackageFile = QStringLiteral("many-1.0.vlx");

int fail(const QString& what)
{
    std::fprintf(stderr, "pluginisolationbench: %s\n", qPrintable(what));
    return 1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Polls every 20 ms with the event loop spinning, as a user's eye would.
bool waitFor(const std::function<bool()>& done, int timeoutMs = WaitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode != QLatin1String("quiet") && mode != QLatin1String("hung") && mode != QLatin1String("install"))
        return fail(QStringLiteral("usage: pluginisolationbench quiet|hung|install [MIB_PER_S [FILE_MIB [BOUND_MS]]]"));
    const qint64 rate = qint64(args.value(1, QStringLiteral("1")).toDouble() * (1 << 20));
    const qint64 fileSize = args.value(2, QStringLiteral("128")).toLongLong() << 20;
    const int boundMs = args.value(3, QStringLiteral("5000")).toInt();
    if (!E2eNginx::missing().isEmpty())
        return fail(E2eNginx::missing());

    E2eDesktop desktop;
    if (!desktop.isReady())
        return fail(QStringLiteral("Xvfb and the session bus did not start"));
    QTemporaryDir root;
    const QByteArray payload = e2ePayload(fileSize, 5);
    if (!writeFile(root.filePath(QStringLiteral("slow/big.bin")), payload) ||
        !writeFile(root.filePath(QStringLiteral("small.bin")), e2ePayload(4096, 1)))
        return fail(QStringLiteral("cannot write the served files"));
    E2eNginx nginx(root.path());
    if (rate > 0)
        nginx.addThrottled("/slow/", rate);
    if (!nginx.start())
        return fail(nginx.errorString());

    E2eUser user(desktop);
    const QString offered = user.path(QStringLiteral("Offered"));
    user.storeIniValue(QStringLiteral("pluginsCallBoundMs"), QString::number(boundMs));
    user.storeIniValue(QStringLiteral("pluginsDistribsPath"), offered);
    user.storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1"));
    if (mode == QLatin1String("install")) {
        if (!QDir().mkpath(offered) ||
            !TestPluginPackages::writeManyFilesZip(offered + QLatin1Char('/') + PackageFile, PackageUuid, 20000))
            return fail(QStringLiteral("cannot write the package"));
        user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    } else {
        const QByteArray body = mode == QLatin1String("hung")
                                    ? "if (url.indexOf('small') >= 0) for (;;) {} return false;"
                                    : "return false;";
        if (!e2eInstallScriptPlugin(user.dataDir(), QStringLiteral("bench-plugin"), e2eQuestionParser(body)))
            return fail(QStringLiteral("cannot write the plug-in"));
    }
    auto vlt = user.start({});
    if (!user.waitUntilReady(1, WaitMs))
        return fail(QStringLiteral("vlt was not ready:\n") + user.logTail());

    std::unique_ptr<E2eAccessibility> a11y;
    std::unique_ptr<E2eHand> hand;
    std::unique_ptr<E2eAddonsPage> page;
    if (mode == QLatin1String("install")) {
        a11y = std::make_unique<E2eAccessibility>(desktop.busAddress());
        hand = std::make_unique<E2eHand>(desktop, *a11y, [&] { return vlt->processId(); }, QDir::tempPath(), 20000);
        page = std::make_unique<E2eAddonsPage>(*hand, [&] { return a11y->namesOf(vlt->processId()); });
        if (!page->open() || !page->pickPackage(PackageFile))
            return fail(page->why());
    }

    const QString big = QString::fromLatin1(nginx.url("/slow/big.bin"));
    if (user.run({QStringLiteral("-s"), big}, 60000).exitCode != 0)
        return fail(QStringLiteral("the download was not handed over"));
    const QString partial = user.downloadsDir() + QStringLiteral("/big.bin.vltdownload");
    if (!waitFor([&] { return e2eLandedBytes(partial, payload) > 0; }))
        return fail(QStringLiteral("the download did not start:\n") + user.logTail());

    QElapsedTimer clock;
    qint64 startBytes = 0;
    const auto mark = [&] {
        startBytes = e2eLandedBytes(partial, payload);
        clock.start();
    };
    if (mode == QLatin1String("install")) {
        const QString installed = user.dataDir() + QStringLiteral("/plugins/") + PackageUuid;
        if (!page->clickInstall())
            return fail(page->why());
        if (!waitFor([&] { return QFileInfo::exists(installed + QStringLiteral(".tmp")); }))
            return fail(QStringLiteral("the unpack did not start:\n") + user.logTail());
        mark();
        if (!waitFor([&] { return QFileInfo::exists(installed); }))
            return fail(QStringLiteral("the package was not installed:\n") + user.logTail());
    } else {
        const QString small = QString::fromLatin1(nginx.url("/small.bin"));
        mark();
        if (user.run({QStringLiteral("-s"), small}, 60000).exitCode != 0)
            return fail(QStringLiteral("the second link was not handed over"));
        if (mode == QLatin1String("hung")) {
            const QString ended = QStringLiteral("qtJsIsSupportedSource ran past %1 ms").arg(boundMs);
            if (!waitFor([&] { return user.logLines().filter(ended).size() == 1; }))
                return fail(QStringLiteral("the hung call did not end:\n") + user.logTail());
        } else {
            waitFor([&] { return clock.elapsed() >= boundMs; });
        }
    }
    const qint64 endBytes = e2eLandedBytes(partial, payload);
    const qint64 windowMs = clock.elapsed();
    // A finished download's partial file is renamed away.
    const bool ranThrough = QFileInfo::exists(partial) && endBytes < payload.size();
    const qint64 windowBytes = endBytes - startBytes;
    e2eTerminate(*vlt);
    if (!ranThrough)
        return fail(QStringLiteral("the download ended inside the window: give it a larger file"));
    std::printf("mode=%s window_ms=%lld window_bytes=%lld mib_per_s=%.3f\n", qPrintable(mode), qlonglong(windowMs),
                qlonglong(windowBytes), double(windowBytes) / (1 << 20) / (double(windowMs) / 1000.0));
    return 0;
}
