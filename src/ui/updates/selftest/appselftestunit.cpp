/*
 * Assembles the self-test as a tree of tests and writes the settings its download works with. The
 * generic checks come first and mark each failure as fatal, after which the download group does
 * not start. Inside the group the download runs before the digest test, which reads that
 * download's id and result. start() writes the settings before it hands over to the base class, so
 * the download finds its folder and retry setting in place.
 */
#include "appselftestunit.h"

#include <QDir>
#include <QMetaEnum>
#include <QSslSocket>

#include "app/qt/qtsimpletestunit.h"
#include "appcoreconfig.h"
#include "appsettings.h"
#include "commonappcorehelper.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "local/modules/appabstractuifrontendmodule.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "settings/dmcoresettings.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "updates/selftest/downloadfilecryptographichashtestunit.h"
#include "updates/selftest/downloadtestunit.h"

namespace {

// The key is the enum member's own name: DmCoreSettings::FixedDownloadPath gives
// "FixedDownloadPath". Renaming a member therefore changes the key written, and the enum has to be
// registered with Qt's meta-object system.
template <class Enum>
QString settingKey(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

} // namespace

AppSelfTestUnit::AppSelfTestUnit(const Sources& sources, bool introvert, QObject* parent)
    : QtAbstractComplexTestUnit(QStringLiteral("App Self Test"), introvert, parent), m_sources(sources)
{
    if (!m_sources.selfTestMode)
        return;
    addTest(QSharedPointer<QtSimpleTestUnit>::create(
        QStringLiteral("Generic Test"),
        [this](const QtSimpleTestUnit::Log& log, const QtSimpleTestUnit::SetFlag& setHasErrors,
               const QtSimpleTestUnit::SetFlag& setHasFatalErrors) {
            // Called back only while runGenericChecks() runs, so capturing the log and flag
            // functions by reference holds.
            runGenericChecks([&](const QString& text) {
                log(text, QtAbstractTestUnit::Error);
                setHasErrors(true);
                setHasFatalErrors(true);
            });
        },
        true));
    auto group = QSharedPointer<QtAbstractComplexTestUnit>::create(QStringLiteral("HTTP Download Test"), true);
    // The group and the digest test both receive this object, but the digest test keeps just a
    // weak pointer, so it is the group that must hold the download test.
    auto download =
        QSharedPointer<DownloadTestUnit>::create(m_sources.fileUrl, m_sources.frontend, QStringLiteral("Download Test"));
    group->addTest(download);
    group->addTest(QSharedPointer<DownloadFileCryptographicHashTestUnit>::create(
        m_sources.frontend, download, 0, AbstractDownloadsUi::Md5, m_sources.expectedMd5));
    addTest(group);
}

AppSelfTestUnit::~AppSelfTestUnit() = default;

// Calls fail once for each missing piece, so one run can report several; only missing SSL support
// ends the checks at once.
void AppSelfTestUnit::runGenericChecks(const std::function<void(const QString&)>& fail) const
{
    if (!QSslSocket::supportsSsl()) {
        fail(QStringLiteral("No SSL support."));
        return;
    }
    const auto ffmpeg = m_sources.core ? m_sources.core->ffmpegManager() : nullptr;
    // A missing core or manager counts as FFmpeg not found. The mp3 check is reached only with
    // FFmpeg installed, so one cause never gives two messages.
    if (!ffmpeg || !ffmpeg->isFfmpegInstalled(false))
        fail(QStringLiteral("FFmpeg was not found."));
    else if (!ffmpeg->isMp3LamePresent(false))
        fail(QStringLiteral("FFmpeg has no mp3 support."));
    const auto& modules = m_sources.modules;
    // With a null keeper each lookup fails, and all three module messages are reported.
    const auto has = [&modules](const char* uid) { return modules && modules->module(QString::fromLatin1(uid)); };
    if (!has("downloadsweb"))
        fail(QStringLiteral("WWW downloads module was not found."));
    if (!has("downloadsgroup"))
        fail(QStringLiteral("Batch downloads module was not found."));
    if (!has("downloadstorrent"))
        fail(QStringLiteral("Bittorrent downloads module was not found."));
}

void AppSelfTestUnit::writeTestSettings()
{
    const auto settings = m_sources.frontend ? m_sources.frontend->m_settings : nullptr;
    if (!settings || !m_sources.core || !m_sources.core->config())
        return;
    const QString folder = QDir(m_sources.core->config()->localDataDir().filePath(QStringLiteral("Downloads")))
                               .absolutePath();
    // With retries off, a broken transfer ends as a failed download, which the download test can
    // report, instead of being tried again.
    settings->setValues(
        {
            {settingKey(DmCoreSettings::FixedDownloadPath), folder},
            {settingKey(DmCoreSettings::AllowToUseMobileNetworks), QStringLiteral("1")},
            {settingKey(DmCoreSettings::AutoRetryFailedDownloads), QStringLiteral("0")},
            {settingKey(AppSettings::CheckUpdatesAutomatically), QStringLiteral("0")},
            {settingKey(AppSettings::WbInterceptDownloads), QStringLiteral("0")},
            {settingKey(AppSettings::NotifyOfFinishedDownloads), QStringLiteral("0")},
            {settingKey(AppSettings::NotifyOfFailedDownloads), QStringLiteral("0")},
        },
        QString());
}

void AppSelfTestUnit::start()
{
    if (!running())
        writeTestSettings();
    QtAbstractComplexTestUnit::start();
}
