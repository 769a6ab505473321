#include "appcommandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <cstdio>

#include "qtapplogstream.h"

namespace {

const char* const kServiceArgument = "-service";

QString cutArgument(const QString& text)
{
    if (text.size() <= AppCommandLine::QuotedArgumentLength)
        return text;
    return text.left(AppCommandLine::QuotedArgumentLength) + QStringLiteral("...");
}

} // namespace

AppCommandLine::AppCommandLine(bool restarted, QObject* parent)
    : AppCommandLine(QCoreApplication::arguments(), restarted, nullptr, nullptr, parent)
{
}

AppCommandLine::AppCommandLine(const QStringList& arguments, bool restarted, QIODevice* out, QIODevice* err,
                               QObject* parent)
    : QObject(parent), m_out(out), m_err(err)
{
    parse(arguments, restarted);
}

void AppCommandLine::declareOptions(QCommandLineParser& parser) const
{
    const auto hidden = [](QCommandLineOption o) {
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        return o;
    };
    parser.addOption(QCommandLineOption({"h", "?", "help"}, tr("Displays this help.")));
    parser.addOption(QCommandLineOption("hidden", tr("Start hidden.")));
    parser.addOption(hidden(QCommandLineOption("minimized")));
    parser.addOption(hidden(QCommandLineOption("install")));
    parser.addOption(hidden(QCommandLineOption("uninstall")));
    parser.addOption(QCommandLineOption({"u", "url"}, tr("Create a download with the specified URL."), "URL"));
    parser.addOption(QCommandLineOption(
            "user-agent", tr("Specify custom User Agent string to be used with the download."), "User-Agent"));
    parser.addOption(QCommandLineOption({"s", "silent"}, tr("Add download without confirmation.")));
    parser.addOption(hidden(QCommandLineOption("qurl", tr("Load QML UI code from the specified URL"), "QML UI URL")));
    parser.addPositionalArgument("file|url", tr("A file or an absolute URL to download."), "[file|url]");
}

void AppCommandLine::parse(QStringList arguments, bool restarted)
{
    // The launcher's "-service" names a mode this program does not build; taken
    // whole, before the parser would read it as "-s -e -r ...".
    if (arguments.size() > 1 && arguments.removeAll(QLatin1String(kServiceArgument)) > 0)
        OMX_LOG_DEFAULT << "[AppCommandLine]: ignoring \"" << kServiceArgument << "\"";

    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).toUtf8().size() > MaxArgumentSize) {
            setUsageError(tr("Argument too long"), arguments.at(i));
            return;
        }
    }

    QCommandLineParser parser;
    declareOptions(parser);
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            setUsageError(tr("Unknown option"), unknown.first());
        else
            setUsageError(tr("Invalid option"), cutArgument(parser.errorText()));
        return;
    }

    if (parser.isSet("help")) {
        write(m_out, false, parser.helpText());
        m_helpShown = true;
        return;
    }
    if (parser.isSet("qurl"))
        m_qmlUiUrl = QUrl(parser.value("qurl"), QUrl::TolerantMode);
    if (restarted)
        return;

    m_startHidden = parser.isSet("hidden") || parser.isSet("minimized");
    m_performInstall = parser.isSet("install");
    m_performUninstall = parser.isSet("uninstall");

    // Every value named as a download must be one; the first one wins.
    QUrl chosen;
    if (parser.isSet("url")) {
        const QString value = parser.value("url");
        chosen = urlFromArgument(value);
        if (chosen.isEmpty()) {
            setUsageError(tr("Not an existing file or an absolute URL"), value);
            return;
        }
    }
    for (const QString& p : parser.positionalArguments()) {
        const QUrl url = urlFromArgument(p);
        if (url.isEmpty()) {
            setUsageError(tr("Not an existing file or an absolute URL"), p);
            return;
        }
        if (chosen.isEmpty())
            chosen = url;
    }
    if (chosen.isEmpty())
        return;

    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = chosen;
    info->createdBy = 1;
    if (parser.isSet("user-agent"))
        info->userAgent = parser.value("user-agent");
    m_newDownloadsRequest.downloads = {info};
    m_newDownloadsRequest.selectedDownloads = QBitArray(1, true);
    if (parser.isSet("silent"))
        m_newDownloadsRequest.flags |= AbstractNewDownloadsRequest::Silent;
}

QUrl AppCommandLine::urlFromArgument(const QString& text)
{
    if (text.isEmpty())
        return QUrl();
    const QFileInfo file(text);
    if (file.isFile())
        return QUrl(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded(QUrl::FullyEncoded), QUrl::StrictMode);
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative() || url.scheme().size() < 2)
        return QUrl();
    return url;
}

void AppCommandLine::setUsageError(const QString& problem, const QString& argument)
{
    m_usageError = tr("%1: \"%2\". Try \"--help\".").arg(problem, cutArgument(argument));
    OMX_LOG_DEFAULT << "[AppCommandLine]: usage error: " << m_usageError;
    write(m_err, true, m_usageError + QLatin1Char('\n'));
}

void AppCommandLine::write(QIODevice* device, bool toError, const QString& text) const
{
    const QByteArray bytes = text.toLocal8Bit();
    if (device) {
        device->write(bytes);
        return;
    }
    FILE* stream = toError ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
