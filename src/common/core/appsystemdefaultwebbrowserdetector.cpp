/*
 * Finds the user's default web browser on a Linux desktop and reduces it to a small number, or -1
 * when it is not recognized. detect first gets a desktop ID, from the xdg-settings program or, if
 * that gives nothing usable, from the mimeapps.list files. It then finds the matching .desktop
 * file, takes the program from its Exec line and classifies the bare file name. The steps share no
 * state and report failure as an empty string or list, which ends up as -1.
 */
#include "appsystemdefaultwebbrowserdetector.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "qt/misc/associations/xdgkeyfile.h"

namespace {

constexpr int XdgSettingsTimeoutMs = 3000;

// The string escapes of key-file values (\s \n \t \r \\), undone before the
// Exec quoting rules apply.
QString unescapeKeyFileString(const QString& value)
{
    QString result;
    result.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': result += QLatin1Char(' '); break;
        case 'n': result += QLatin1Char('\n'); break;
        case 't': result += QLatin1Char('\t'); break;
        case 'r': result += QLatin1Char('\r'); break;
        case '\\': result += QLatin1Char('\\'); break;
        // An unknown escape keeps its backslash, because it may belong to the Exec quoting that
        // splitExec undoes next. The value "a\\$b" in quotes becomes "a\$b" here and a$b there.
        default: result += QLatin1Char('\\'); result += next; break;
        }
    }
    return result;
}

bool isDesktopId(const QString& id)
{
    // A slash is refused because the ID is later joined to folder paths and must stay a plain file
    // name.
    return id.endsWith(QLatin1String(".desktop")) && !id.contains(QLatin1Char('/')) && id != QLatin1String(".desktop");
}

} // namespace

int AppSystemDefaultWebBrowserDetector::detect()
{
    const QString id = defaultBrowserDesktopId();
    if (id.isEmpty())
        return -1;
    const QString program = desktopFileProgram(id);
    const int slash = program.lastIndexOf(QLatin1Char('/'));
    // For example "/usr/bin/firefox" is cut to "firefox" and gives 1, so a folder's name cannot
    // influence the match.
    return classifyProgramName(slash >= 0 ? program.mid(slash + 1) : program);
}

QString AppSystemDefaultWebBrowserDetector::defaultBrowserDesktopId()
{
    const QString id = xdgSettingsDesktopId();
    return id.isEmpty() ? mimeappsDesktopId() : id;
}

QString AppSystemDefaultWebBrowserDetector::xdgSettingsDesktopId()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-settings"));
    if (program.isEmpty())
        return QString();
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("get"), QStringLiteral("default-web-browser")}, QIODevice::ReadOnly);
    // Blocks the caller for up to three seconds. It also returns false when the program could not
    // be started.
    if (!process.waitForFinished(XdgSettingsTimeoutMs)) {
        process.kill();
        // Waits for the killed process to end, since destroying a QProcess that is still running
        // blocks and prints a warning.
        process.waitForFinished(XdgSettingsTimeoutMs);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    const QString id = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return isDesktopId(id) ? id : QString();
}

QString AppSystemDefaultWebBrowserDetector::mimeappsDesktopId()
{
    QStringList files;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    // Searched after the configuration folders, so an entry there wins. Within each group Qt lists
    // the user's own folder first.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString& path : files) {
        if (!QFileInfo(path).isFile())
            continue;
        XdgKeyFile file;
        if (!file.load(path))
            continue;
        const QStringList ids =
                file.list(QStringLiteral("Default Applications"), QStringLiteral("x-scheme-handler/http"));
        for (const QString& id : ids) {
            const QString trimmed = id.trimmed();
            // The first well-formed ID wins, even if its .desktop file is not installed; detect
            // then gives -1 and looks no further.
            if (isDesktopId(trimmed))
                return trimmed;
        }
    }
    return QString();
}

QString AppSystemDefaultWebBrowserDetector::findDesktopFile(const QString& desktopId)
{
    QStringList names{desktopId};
    // "vendor-app.desktop" may lie in the sub-folder "vendor" as "app.desktop".
    const int dash = desktopId.indexOf(QLatin1Char('-'));
    // Only the first dash is tried as a folder: "a-b-c.desktop" gives "a/b-c.desktop". An ID that
    // starts with a dash gets no second name.
    if (dash > 0)
        names << desktopId.left(dash) + QLatin1Char('/') + desktopId.mid(dash + 1);
    // Folders form the outer loop, so either spelling in an earlier folder, such as the user's,
    // hides both in later ones.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString& name : names) {
            const QString path = dir + QLatin1Char('/') + name;
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return QString();
}

QString AppSystemDefaultWebBrowserDetector::desktopFileProgram(const QString& desktopId)
{
    const QString path = findDesktopFile(desktopId);
    if (path.isEmpty())
        return QString();
    XdgKeyFile file;
    if (!file.load(path))
        return QString();
    const QString exec = file.value(QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    const QStringList parts = splitExec(unescapeKeyFileString(exec));
    return parts.isEmpty() ? QString() : parts.first();
}

QStringList AppSystemDefaultWebBrowserDetector::splitExec(const QString& exec)
{
    QStringList parts;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted argument from no argument: "" in quotes adds an empty part, while a
    // run of spaces adds none.
    bool hasCurrent = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                // Inside quotes a backslash makes the next character literal, so an escaped quote
                // does not end the argument. Outside quotes it is an ordinary character.
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            hasCurrent = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (hasCurrent)
                parts << current;
            current.clear();
            hasCurrent = false;
        } else {
            current += c;
            hasCurrent = true;
        }
    }
    // An unclosed quote voids the whole line, since where its argument ends is unknown. A sound
    // line such as "/opt/my app/run" in quotes followed by %u gives two parts, the first with its
    // space kept.
    if (inQuotes)
        return QStringList();
    if (hasCurrent)
        parts << current;
    return parts;
}

int AppSystemDefaultWebBrowserDetector::classifyProgramName(const QString& fileName)
{
    const QByteArray name = fileName.toUtf8();
    if (name.isEmpty())
        return -1;
    static const struct
    {
        const char* part;
        int browser;
    } kinds[] = {{"iexplore", 0}, {"firefox", 1},       {"chrome", 2}, {"chromium", 2}, {"safari", 3},
                 {"opera", 4},    {"microsoftedge", 5}, {"msedge", 6}, {"vivaldi", 7},  {"brave", 8},
                 {"edge", 6}};
    // The first part contained in the name decides, so order matters: "edge" comes last, or
    // "microsoftedge" would give 6 and not 5. Variants match as well, as "google-chrome-stable"
    // gives 2. Case counts: "Firefox" gives -1.
    for (const auto& kind : kinds) {
        if (name.contains(kind.part))
            return kind.browser;
    }
    return -1;
}
