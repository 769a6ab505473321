/*
 * Implements the helpers that QML calls on App. They share m_sources and look up the settings,
 * core helper, frontend and callbacks anew on a call. A missing source is no error: a query then
 * gives false, an empty text or a local default, and an action does nothing. URLs from a drop
 * leave through the urlsDropped signal, while pasted and imported ones go straight to
 * createIncomingDownload. Addresses to be opened outside the program pass through openBrowsable().
 */
#include "cppqmlapp.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include "app/cppqmlbuildinfo.h"
#include "app/cppqmlurllistfile.h"
#include "appbytestext.h"
#include "appcommandline.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "commonappcorehelper.h"
#include "files/abstractuifilesops.h"
#include "modules/appabstractuifrontendmodule.h"
#include "portableversionmanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

// App's utility methods for QML: texts, paths, URLs into downloads, outside
// pages, log switches, the data-folder archive and facts about the build.

QString CppQmlApp::bytesAsText(qint64 bytes) const
{
    // The leading :: picks the free function, as the member of the same name hides it inside the
    // class. Negative sizes are raised to 0, so -1 reads like 0 bytes.
    return ::bytesAsText(qMax<qint64>(bytes, 0), false, false, false);
}

QString CppQmlApp::speedAsText(qint64 speed) const
{
    // Uses the same formatter as bytesAsText(); just the last flag differs, which makes the number
    // a speed. Negative speeds count as 0.
    return ::bytesAsText(qMax<qint64>(speed, 0), false, false, true);
}

QString CppQmlApp::bytesProgressAsText(qint64 done, qint64 total, bool isShortFormat) const
{
    // Unlike the two methods above, this hands both numbers on unchanged, negative ones included.
    return ::bytesProgressAsText(done, total, isShortFormat, false);
}

void CppQmlApp::enableAutorun(bool enable)
{
    if (m_sources.enableAutorun)
        m_sources.enableAutorun(enable);
}

bool CppQmlApp::autorunEnabled() const
{
    // The test comes first: without a callback the && stops there and the answer is false.
    return m_sources.autorunEnabled && m_sources.autorunEnabled();
}

QChar CppQmlApp::engineSeparator() const
{
    // Without a frontend, or with one that has no file operations, the engine's paths are taken to
    // be local.
    const auto* filesOps = m_sources.frontend ? m_sources.frontend->m_filesOps.data() : nullptr;
    return filesOps ? filesOps->separator() : QDir::separator();
}

// A remote engine on another system shows its paths with its own separator.
QString CppQmlApp::toNativeSeparators(const QString& path) const
{
    const QChar separator = engineSeparator();
    // With equal separators Qt's own conversion is enough. Otherwise each slash is replaced by
    // hand: a window on Linux with a Windows engine turns C:/a/b into C:\a\b, which QDir would
    // leave alone there.
    if (separator == QDir::separator())
        return QDir::toNativeSeparators(path);
    return QString(path).replace(QLatin1Char('/'), separator);
}

QString CppQmlApp::fromNativeSeparators(const QString& path) const
{
    const QChar separator = engineSeparator();
    if (separator == QDir::separator())
        return QDir::fromNativeSeparators(path);
    // The reverse step: with a backslash as the engine's separator, C:\a\b becomes C:/a/b. The
    // copy is needed because replace() changes the string in place and path is const.
    return QString(path).replace(separator, QLatin1Char('/'));
}

const PortablePathsMapper* CppQmlApp::portablePathsMapper() const
{
    // Each link of the chain may be missing, and one null makes the result null. The pointer is
    // borrowed from the manager, so use it at once and don't store it.
    const auto* core = m_sources.coreHelper.data();
    const auto* portable = core ? core->portableVersionManager().data() : nullptr;
    return portable ? portable->pathsMapper().data() : nullptr;
}

QString CppQmlApp::localEncodePath(const QString& path) const
{
    // Separators are converted first, so the mapper gets paths with forward slashes. This uses the
    // local system's rules, not the engine's. Without a mapper, the converted path is the result.
    const QString converted = QDir::fromNativeSeparators(path);
    const auto* mapper = portablePathsMapper();
    return mapper ? mapper->mapToPortable(converted) : converted;
}

QString CppQmlApp::localDecodePath(const QString& path) const
{
    const QString converted = QDir::fromNativeSeparators(path);
    const auto* mapper = portablePathsMapper();
    return mapper ? mapper->mapFromPortable(converted) : converted;
}

namespace {

// Only pages a browser shows: a file or another program's scheme could run something.
bool openBrowsable(const QUrl& url)
{
    static const QStringList browsable{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp")};
    if (!url.isValid() || url.host().isEmpty() || !browsable.contains(url.scheme().toLower())) {
        // An empty address is refused silently, since a missing setting is an ordinary case. For
        // others the log gets just the scheme, not the full address.
        if (!url.isEmpty())
            OMX_LOG_DEFAULT << "[CppQmlApp]: not opened, not a web address: " << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

void CppQmlApp::openExternalLink(AbstractDownloadsUi::ExternalLink link)
{
    // Stays null for a link value that the switch doesn't list, and then nothing is opened.
    const char* key = nullptr;
    switch (link) {
    case AbstractDownloadsUi::TrackerListLink:
        key = "trackerListLink";
        break;
    case AbstractDownloadsUi::LocalizationLink:
        key = "localizationLink";
        break;
    case AbstractDownloadsUi::MarkOfTheWebFeatureHelpLink:
        key = "markOfTheWebHelpLink";
        break;
    }
    // A missing key reads as an empty text and ends as a silent refusal in openBrowsable(). Strict
    // parsing makes a malformed address invalid instead of repairing it.
    if (key && m_sources.qsettings)
        openBrowsable(QUrl(m_sources.qsettings->value(QLatin1String(key)).toString(), QUrl::StrictMode));
}

void CppQmlApp::openDownloadUrl(const QUrl& url)
{
    openBrowsable(url);
}

bool CppQmlApp::archiveAppDataFolder(const QString& outputFile, bool logsOnly)
{
    const QString path = outputFile.startsWith(QLatin1String("file:")) ? QUrl(outputFile).toLocalFile() : outputFile;
    if (path.isEmpty() || !m_sources.archiveDataFolder)
        return false;
    QFile file(path);
    // Opening empties an existing file before the archive is written, so its former content is
    // lost even if the writer then fails.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = m_sources.archiveDataFolder(&file, logsOnly);
    file.close();
    // Leaves no half-written archive behind. The file is closed first because some systems refuse
    // to delete an open one.
    if (!ok)
        file.remove();
    return ok;
}

QString CppQmlApp::qtVersion() const
{
    return QString::fromLatin1(qVersion());
}

QString CppQmlApp::copyrightYears() const
{
    return QStringLiteral("%1-%2").arg(copytightFirstYear()).arg(copytightLastYear());
}

int CppQmlApp::copytightFirstYear() const
{
    return CppQmlBuildInfo::copyrightFirstYear();
}

int CppQmlApp::copytightLastYear() const
{
    return CppQmlBuildInfo::copyrightLastYear();
}

bool CppQmlApp::startHidden() const
{
    const auto* core = m_sources.coreHelper.data();
    // Self-test mode wins over the command line: such a run doesn't start hidden.
    return core && core->commandLine() && core->commandLine()->startHidden() && !isSelfTestMode();
}

bool CppQmlApp::isFreshInstall() const
{
    const auto* core = m_sources.coreHelper.data();
    // Fresh means that no earlier version is on record. Without a core helper or its data the
    // answer is false, so an unknown state doesn't count as a new installation.
    return core && core->miscData() && core->miscData()->previousVersionRun().isEmpty();
}

QString CppQmlApp::my_BT_qsTranslate(const QString& context, const QString& sourceText,
                                     const QString& disambiguation, int n) const
{
    // The byte arrays are named variables because translate() gets raw pointers into them; they
    // have to live until the call returns.
    const QByteArray latinContext = context.toLatin1();
    const QByteArray latinSource = sourceText.toLatin1();
    const QByteArray latinDisambiguation = disambiguation.toLatin1();
    return QCoreApplication::translate(latinContext.constData(), latinSource.constData(),
                                       disambiguation.isEmpty() ? nullptr : latinDisambiguation.constData(), n);
}

void CppQmlApp::onDropped(QObject* drop)
{
    if (!drop)
        return;
    QList<QUrl> urls;
    // URLs take precedence. If the drop says that it has URLs, its text isn't tried, even when the
    // list turns out to be empty.
    if (drop->property("hasUrls").toBool()) {
        urls = drop->property("urls").value<QList<QUrl>>();
    } else if (drop->property("hasText").toBool()) {
        const QUrl url(drop->property("text").toString(), QUrl::TolerantMode);
        if (url.isValid())
            urls << url;
    }
    if (!urls.isEmpty())
        emit urlsDropped(urls);
}

void CppQmlApp::pasteUrlsFromClipboard()
{
    auto* clipboard = applicationClipboard();
    if (!clipboard || !m_sources.createIncomingDownload)
        return;
    // Splits at either character, so a\r\nb gives a, an empty part and b; the empty part is
    // dropped.
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    QStringList texts = clipboard->text().split(lineEnds, Qt::SkipEmptyParts);
    // Falls back to the mouse selection, which X11 has beside the clipboard, when the clipboard
    // holds no non-empty line. On systems without one this text is empty and nothing happens.
    if (texts.isEmpty())
        texts = clipboard->text(QClipboard::Selection).split(lineEnds, Qt::SkipEmptyParts);
    if (!texts.isEmpty())
        m_sources.createIncomingDownload(texts);
}

void CppQmlApp::importListOfUrlsFromFile(const QString& file)
{
    const auto list = CppQmlUrlListFile::read(file);
    // The error text alone decides: if it is non-empty, the URLs read so far are not used.
    if (!list.error.isEmpty()) {
        emit importListOfUrlsFromFileFailed(file, list.error);
        return;
    }
    if (m_sources.createIncomingDownload)
        m_sources.createIncomingDownload(list.urls);
}

QString CppQmlApp::linkIcon(const QUrl& link, const QString& downloadModuleUid, bool isLightTheme) const
{
    Q_UNUSED(downloadModuleUid);
    // Just magnet links have an icon here; for other schemes the result is an empty text. The
    // module's uid plays no part.
    if (link.scheme().compare(QLatin1String("magnet"), Qt::CaseInsensitive) != 0)
        return {};
    return isLightTheme ? QStringLiteral("qrc:/qml_ui/images/desktop/magnet.svg")
                        : QStringLiteral("qrc:/qml_ui/images/desktop/dark/magnet.svg");
}

void CppQmlApp::log(const QString& s)
{
    // Drops long messages whole instead of cutting them: 9999 characters are logged, 10000 are
    // not.
    if (s.size() < 10000)
        OMX_LOG_DEFAULT << "[QML]: " << s;
}

QString CppQmlApp::systemDefaultDownloadPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

namespace {
// One stored number serves both log switches, so they can't be on together. Turning either off
// writes the normal level: setLogDisabled(false) at level 4 leaves 1, not 4.
constexpr int DisabledLogLevel = 0;
constexpr int NormalLogLevel = 1;
constexpr int DebugLogLevel = 4;
// A single bit in a mask of categories, so it has to be tested and changed without touching the
// others.
constexpr quint64 DownloadsManagementLogCategory = 0x2;
} // namespace

bool CppQmlApp::isLogDisabled() const
{
    return m_sources.qsettings && m_sources.qsettings->logVerbosityLevel() == DisabledLogLevel;
}

void CppQmlApp::setLogDisabled(bool value)
{
    if (m_sources.qsettings)
        m_sources.qsettings->setLogVerbosityLevel(value ? DisabledLogLevel : NormalLogLevel);
}

bool CppQmlApp::isLogVerbocityLevelDebug() const
{
    return m_sources.qsettings && m_sources.qsettings->logVerbosityLevel() == DebugLogLevel;
}

void CppQmlApp::setLogVerbocityLevelDebug(bool value)
{
    if (m_sources.qsettings)
        m_sources.qsettings->setLogVerbosityLevel(value ? DebugLogLevel : NormalLogLevel);
}

bool CppQmlApp::isLtAlertsLoggingEnabled() const
{
    return m_sources.qsettings && m_sources.qsettings->logLtAlerts();
}

void CppQmlApp::setLtAlertsLoggingEnabled(bool value)
{
    if (m_sources.qsettings)
        m_sources.qsettings->setLogLtAlerts(value);
}

bool CppQmlApp::isDownloadsManagementLoggingEnabled() const
{
    return m_sources.qsettings && (m_sources.qsettings->logCategories() & DownloadsManagementLogCategory);
}

void CppQmlApp::setDownloadsManagementLoggingEnabled(bool value)
{
    if (!m_sources.qsettings)
        return;
    quint64 categories = m_sources.qsettings->logCategories();
    // Changes one bit and keeps the rest: 0x5 becomes 0x7 when switched on, and 0x7 goes back to
    // 0x5 when switched off.
    categories = value ? (categories | DownloadsManagementLogCategory) : (categories & ~DownloadsManagementLogCategory);
    m_sources.qsettings->setLogCategories(categories);
}

QString CppQmlApp::appqSettingsIniFilePath() const
{
    return m_sources.qsettings ? m_sources.qsettings->filePath() : QString();
}

int CppQmlApp::uiDefaultVersion() const
{
    // A static call, so it gives an answer even without a settings object.
    return AppQSettings::defaultUiVersion();
}

