/*
 * Makes an installation from the build and checks what landed on disk, starting cmake, the
 * packaging script and readelf through run(). Both folder checks work from programs() and
 * libraries(), so a file added to or dropped from the installed folder must change there too. The
 * remaining functions read Linux's /proc to tell which processes run a file and which files a
 * process has mapped.
 */
#include "e2einstalledtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

QStringList E2eInstalledTree::programs()
{
    return {QStringLiteral("vlt"),      QStringLiteral("browserhost"), QStringLiteral("faultsender"),
            QStringLiteral("migrator"), QStringLiteral("vlt5bridge"),  QStringLiteral("adminsvc")};
}

QStringList E2eInstalledTree::libraries()
{
    QStringList names;
    for (const char* name : {"logger", "omxshared", "downloadsmedia", "storefeatures", "omxpreviewgenerators",
                             "downloadsweb", "downloadstorrent", "downloadslocal", "downloadsprobe", "downloadsgroup",
                             "downloadspieces", "downloadshls", "downloadsscript"})
        names << QStringLiteral("lib%1.so").arg(QLatin1String(name));
    return names;
}

int E2eInstalledTree::run(const QString& program, const QStringList& arguments, int timeoutMs, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // The event loop turns meanwhile: a test's own servers answer.
    const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        // The wait after the kill lets the process be reaped, and what it wrote until then still
        // reaches `output`.
        process.kill();
        process.waitForFinished(5000);
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // A crash gives -1 just as a timeout does, so callers that compare with 0 need no separate
    // check.
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool E2eInstalledTree::cmakeInstall(const QString& prefix, int timeoutMs, QString* output)
{
    return run(QStringLiteral(VLT_E2E_CMAKE),
               {QStringLiteral("--install"), QStringLiteral(VLT_E2E_BUILD_DIR), QStringLiteral("--prefix"), prefix},
               timeoutMs, output) == 0;
}

bool E2eInstalledTree::package(const QStringList& arguments, int timeoutMs, QStringList* made, QString* output)
{
    QString text;
    const int code = run(QStringLiteral(VLT_E2E_SOURCE_DIR "/scripts/package.sh"),
                         QStringList{QStringLiteral("--build"), QStringLiteral(VLT_E2E_BUILD_DIR)} + arguments,
                         timeoutMs, &text);
    if (output)
        *output = text;
    if (made) {
        made->clear();
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The script's other output is dropped: a line counts only when it is an absolute path
            // and a file exists there.
            if (line.startsWith(QLatin1Char('/')) && QFileInfo(line).isFile())
                made->append(line);
        }
    }
    return code == 0;
}

bool E2eInstalledTree::holdsTheProgramFolder(const QString& folder, const QStringList& extra, QString* why)
{
    QStringList expected = programs() + libraries() + extra;
    expected << QStringLiteral("translations");
    expected.sort();
    // The lists are compared whole, order included, which is why `expected` is sorted first.
    // Hidden entries are listed too, so a stray dot file makes the check fail.
    const QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    if (found != expected) {
        *why = QStringLiteral("%1 holds:\n%2\nexpected:\n%3").arg(folder, found.join('\n'), expected.join('\n'));
        return false;
    }
    for (const QString& program : programs()) {
        if (!QFileInfo(folder + QLatin1Char('/') + program).isExecutable()) {
            *why = program + QStringLiteral(" is not executable");
            return false;
        }
    }
    // The folder comparison above sees only the name "translations"; this looks inside for at
    // least one compiled translation.
    if (QDir(folder + QStringLiteral("/translations/main")).entryList({QStringLiteral("*.qm")}).isEmpty()) {
        *why = QStringLiteral("no translations");
        return false;
    }
    return true;
}

bool E2eInstalledTree::loadsFromItsOwnFolder(const QString& folder, QString* why)
{
    for (const QString& file : programs() + libraries()) {
        QString dynamic;
        if (run(QStringLiteral("readelf"), {QStringLiteral("-d"), folder + QLatin1Char('/') + file}, 30000,
                &dynamic) != 0) {
            *why = QStringLiteral("readelf -d %1: %2").arg(file, dynamic);
            return false;
        }
        // The pattern matches both RPATH and RUNPATH lines. Exactly one must be there, and the
        // bracket in "[$ORIGIN]" makes it the whole value: "[/usr/lib:$ORIGIN]" fails, as does a
        // file with no such line.
        const QStringList paths = dynamic.split(QLatin1Char('\n')).filter(QRegularExpression("R(UN)?PATH"));
        if (paths.size() != 1 || !paths.first().endsWith(QLatin1String("[$ORIGIN]"))) {
            *why = file + QStringLiteral(": ") + paths.join(QStringLiteral(" | "));
            return false;
        }
    }
    return true;
}

QStringList E2eInstalledTree::mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    // /proc files say size 0: read to the end.
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The path is the last column of a line, so the first " /" starts it. Anonymous memory and
        // entries such as "[heap]" have none and are skipped. A file is mapped in several pieces,
        // one line each, and the set keeps it once.
        const qsizetype slash = line.indexOf(" /");
        if (slash > 0)
            files.insert(QString::fromUtf8(line.mid(slash + 1).trimmed()));
    }
    // A set has no fixed order, so callers should not rely on the order of this list.
    return files.values();
}

QByteArray E2eInstalledTree::readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The exe link names the real file, so `program` must be an absolute path with no symbolic link in
// it, or nothing matches.
QList<qint64> E2eInstalledTree::processesOf(const QString& program)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // /proc also holds folders such as "sys" and "self"; only names that are numbers are
        // processes.
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // A zombie has ended; only its parent can still take it away.
        if (number && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == program &&
            !readFile(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z "))
            found << pid;
    }
    return found;
}
