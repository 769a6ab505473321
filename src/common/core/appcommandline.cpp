/*
 * Turns the argument list into start-up flags, an optional interface URL and a request for new
 * downloads, or into a usage error. The whole parse runs inside the constructor: arguments meant
 * for the launcher and for Qt go first, then the rest is checked for length and parsed, and help,
 * version and refusals end it early. A restart stops before the flags and downloads are read. The
 * download request is filled after all named sources have passed their checks, so a refused line
 * leaves it empty.
 */
#include "appcommandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <cstdio>

#include "appversion.h"
#include "qtapplogstream.h"

namespace {

const char* const kServiceArgument = "-service";

// The options that QGuiApplication, its platform plugin and QApplication take
// out of argv themselves ("-name value" or "-name=value", one dash or two):
// the parse before they exist skips them as they would.
const char* const QtGuiOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                             "display", "geometry", "qwindowgeometry", "title", "qwindowtitle",
                                             "icon", "qwindowicon", "style", "stylesheet", "session", "name"};
const char* const QtGuiFlags[] = {"reverse", "sync", "widgetcount"};

// The option's name when the argument is one of Qt's, else empty; `inlineValue`
// tells whether "=value" came with it.
QString qtGuiOptionName(const QString& argument, bool* inlineValue)
{
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return {};
    // "--style=fusion" gives the name "style" with inlineValue set; a lone "-" gives an empty
    // name, which matches nothing.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    *inlineValue = eq >= 0;
    if (eq >= 0)
        name.truncate(eq);
    for (const char* known : QtGuiOptionsWithValue)
        if (name == QLatin1String(known))
            return name;
    // Flags take no value, so "-sync=1" is not recognised and stays for the parser to judge.
    for (const char* known : QtGuiFlags)
        if (!*inlineValue && name == QLatin1String(known))
            return name;
    return {};
}

bool qtGuiOptionTakesValue(const QString& name)
{
    for (const char* known : QtGuiOptionsWithValue)
        if (name == QLatin1String(known))
            return true;
    return false;
}

QString cutArgument(const QString& text)
{
    if (text.size() <= AppCommandLine::QuotedArgumentLength)
        return text;
    return text.left(AppCommandLine::QuotedArgumentLength) + QStringLiteral("...");
}

} // namespace

// QCoreApplication::arguments() needs the application object, so this constructor cannot serve the
// parse made before it exists.
AppCommandLine::AppCommandLine(bool restarted, QObject* parent)
    : AppCommandLine(QCoreApplication::arguments(), restarted, nullptr, nullptr, parent)
{
}

AppCommandLine::AppCommandLine(const QStringList& arguments, bool restarted, QIODevice* out, QIODevice* err,
                               QObject* parent)
    : QObject(parent), m_out(out), m_err(err)
{
    // The devices are borrowed and written to during parse(), which runs here and nowhere else.
    parse(arguments, restarted);
}

QStringList AppCommandLine::argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

QStringList AppCommandLine::withoutQtGuiOptions(const QStringList& arguments)
{
    QStringList kept;
    kept.reserve(arguments.size());
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        bool inlineValue = false;
        // The program name at index 0 is kept whatever it looks like.
        const QString name = i > 0 ? qtGuiOptionName(argument, &inlineValue) : QString();
        // A value-taking option without its value stays: Qt leaves it too.
        const bool needsNext = !name.isEmpty() && qtGuiOptionTakesValue(name) && !inlineValue;
        if (name.isEmpty() || (needsNext && i + 1 >= arguments.size())) {
            kept.append(argument);
            // Everything after "--" is positional, so it is copied unread, even where it looks
            // like a Qt option.
            if (argument == QLatin1String("--")) {
                kept.append(arguments.mid(i + 1));
                break;
            }
            continue;
        }
        // "-style fusion" drops two arguments, "-style=fusion" one.
        if (needsNext)
            ++i;
    }
    return kept;
}

void AppCommandLine::declareOptions(QCommandLineParser& parser) const
{
    const auto hidden = [](QCommandLineOption o) {
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        return o;
    };
    parser.addOption(QCommandLineOption({"h", "?", "help"}, tr("Displays this help.")));
    parser.addOption(QCommandLineOption("version", tr("Displays version information.")));
    parser.addOption(QCommandLineOption("hidden", tr("Start hidden.")));
    parser.addOption(hidden(QCommandLineOption("minimized")));
    parser.addOption(hidden(QCommandLineOption("install")));
    parser.addOption(hidden(QCommandLineOption("uninstall")));
    parser.addOption(QCommandLineOption({"u", "url"}, tr("Create a download with the specified URL."), "URL"));
    parser.addOption(QCommandLineOption(
            "user-agent", tr("Specify custom User Agent string to be used with the download."), "User-Agent"));
    parser.addOption(QCommandLineOption({"s", "silent"}, tr("Add download without confirmation.")));
    parser.addOption(QCommandLineOption(
            "url-list", tr("Create a download of every URL in the file, one URL a line."), "file"));
    parser.addOption(hidden(QCommandLineOption("qurl", tr("Load QML UI code from the specified URL"), "QML UI URL")));
    // This shapes the help text alone; the parser accepts any number of positional arguments.
    parser.addPositionalArgument("file|url", tr("A file or an absolute URL to download."), "[file|url]");
}

void AppCommandLine::parse(QStringList arguments, bool restarted)
{
    // The launcher's "-service" chose the launch mode already; taken whole,
    // before the parser would read it as "-s -e -r ...".
    if (arguments.size() > 1)
        arguments.removeAll(QLatin1String(kServiceArgument));
    arguments = withoutQtGuiOptions(arguments);

    QCommandLineParser parser;
    declareOptions(parser);
    // Built before the first check, because every refusal prints it.
    QString usage = parser.helpText();
    // Without a QCoreApplication Qt names no program.
    usage.replace(QLatin1String("<executable_name>"),
                  arguments.isEmpty() ? QStringLiteral("vlt") : arguments.first());
    // Counted in UTF-8 bytes, not characters: 40000 two-byte letters make 80000 bytes and are
    // refused, while exactly 65536 bytes pass.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).toUtf8().size() > MaxArgumentSize) {
            setUsageError(tr("Argument too long"), arguments.at(i), usage);
            return;
        }
    }

    // parse() just returns false on an error, where process() would print a message and end the
    // program itself.
    if (!parser.parse(arguments)) {
        // A failure without unknown names, such as an option that lacks its value, is described by
        // the parser's own text.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            setUsageError(tr("Unknown option"), unknown.first(), usage);
        else
            setUsageError(tr("Invalid option"), cutArgument(parser.errorText()), usage);
        return;
    }

    // Help is tested before version, so a line with both prints the help alone.
    if (parser.isSet("help")) {
        write(m_out, false, usage);
        m_helpShown = true;
        return;
    }
    if (parser.isSet("version")) {
        write(m_out, false, QStringLiteral("Veltrane %1\n").arg(appVersionString()));
        m_versionShown = true;
        return;
    }
    if (parser.isSet("qurl"))
        m_qmlUiUrl = QUrl(parser.value("qurl"), QUrl::TolerantMode);
    // The arguments are the same after a restart; reading on would request their downloads a
    // second time.
    if (restarted)
        return;

    m_startHidden = parser.isSet("hidden") || parser.isSet("minimized");
    m_performInstall = parser.isSet("install");
    m_performUninstall = parser.isSet("uninstall");

    // Every value named as a download must be one; the first one wins.
    QUrl chosen;
    // Tested before the positional arguments, so "--url A B" downloads A; B is still checked and
    // refuses the line when it is bad.
    if (parser.isSet("url")) {
        const QString value = parser.value("url");
        chosen = urlFromArgument(value);
        if (chosen.isEmpty()) {
            setUsageError(tr("Not an existing file or an absolute URL"), value, usage);
            return;
        }
    }
    for (const QString& p : parser.positionalArguments()) {
        const QUrl url = urlFromArgument(p);
        if (url.isEmpty()) {
            setUsageError(tr("Not an existing file or an absolute URL"), p, usage);
            return;
        }
        if (chosen.isEmpty())
            chosen = url;
    }
    QList<QUrl> urls;
    if (!chosen.isEmpty())
        urls.append(chosen);
    // The list adds to the chosen URL instead of replacing it, and its entries follow it in file
    // order.
    if (parser.isSet("url-list")) {
        const QString listFile = parser.value("url-list");
        QFile file(listFile);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            setUsageError(file.errorString(), listFile, usage);
            return;
        }
        // A list of links, not a disk image read whole by mistake.
        if (file.size() > MaxUrlListSize) {
            setUsageError(tr("Too large for a list of URLs"), listFile, usage);
            return;
        }
        QString badLine;
        // The read is capped as well, since size() can report less than a device file delivers.
        const QList<QUrl> listed = urlsOfList(file.read(MaxUrlListSize), &badLine);
        // Must come before the empty check: a bad line also returns an empty list and would be
        // reported as a file without URLs.
        if (!badLine.isEmpty()) {
            setUsageError(tr("Not an absolute URL in %1").arg(listFile), badLine, usage);
            return;
        }
        if (listed.isEmpty()) {
            setUsageError(tr("No URL in the file"), listFile, usage);
            return;
        }
        urls.append(listed);
    }
    if (urls.isEmpty())
        return;

    for (const QUrl& url : std::as_const(urls)) {
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = url;
        info->createdBy = 1;
        if (parser.isSet("user-agent"))
            info->rarelySet.edit().userAgent = parser.value("user-agent");
        m_newDownloadsRequest.downloads.append(info);
    }
    // One bit for each download, all set: a chosen URL and three listed ones make four downloads
    // and four bits.
    m_newDownloadsRequest.selectedDownloads = QBitArray(int(urls.size()), true);
    if (parser.isSet("silent"))
        m_newDownloadsRequest.flags |= AbstractNewDownloadsRequest::Silent;
}

QList<QUrl> AppCommandLine::urlsOfList(const QByteArray& content, QString* badLine)
{
    QList<QUrl> urls;
    // Splitting at the line feed leaves the carriage return of Windows line ends, which trimmed()
    // removes.
    for (const QByteArray& raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        const QUrl url(line, QUrl::TolerantMode);
        // A one-letter scheme is a Windows drive: "C:/a.mp4" parses with the scheme "c". Text
        // without a scheme, such as "example.com/a", is relative.
        if (!url.isValid() || url.isRelative() || url.scheme().size() < 2) {
            if (badLine)
                *badLine = line;
            return {};
        }
        urls.append(url);
    }
    return urls;
}

QUrl AppCommandLine::urlFromArgument(const QString& text)
{
    if (text.isEmpty())
        return QUrl();
    const QFileInfo file(text);
    // A file is looked for first, so a file name that also reads as a URL means the file. The path
    // is percent-encoded and reread strictly, which keeps special characters in the path:
    // "a#1.torrent" becomes "a%231.torrent" instead of gaining a fragment.
    if (file.isFile())
        return QUrl(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded(QUrl::FullyEncoded), QUrl::StrictMode);
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || url.scheme().size() < 2)
        return QUrl();
    return url;
}

void AppCommandLine::setUsageError(const QString& problem, const QString& argument, const QString& usage)
{
    // A non-empty message is what hasUsageError() and exitCode() go by. Both values go into one
    // arg() call, so a "%1" inside the user's argument is not replaced.
    m_usageError = tr("%1: \"%2\". Try \"--help\".").arg(problem, cutArgument(argument));
    OMX_LOG_DEFAULT << "[AppCommandLine]: usage error: " << m_usageError;
    write(m_err, true, m_usageError + QStringLiteral("\n\n") + usage);
}

void AppCommandLine::write(QIODevice* device, bool toError, const QString& text) const
{
    const QByteArray bytes = text.toLocal8Bit();
    if (device) {
        device->write(bytes);
        return;
    }
    FILE* stream = toError ? stderr : stdout;
    // The text goes out by length rather than as a format string, so a "%" in it stays as it is.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
