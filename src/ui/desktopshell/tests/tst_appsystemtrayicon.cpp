/*
 * Tests the tray icon manager against real statistics objects and an in-memory settings store.
 * TrayRig wires up the chain, so a speed set on the run-time keeper travels through the statistics
 * to the icon, and a changed setting reaches it by signal. Speed changes need the event loop and
 * are waited for; setting changes are expected to act at once. recordSignals captures what the
 * manager emits while a test triggers entries or activates the icon.
 */
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include "appfeaturesmanager.h"
#include "applaunchmode.h"
#include "appsettings.h"
#include "desktopshell/appsystemtrayiconmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "testparentsumminfosource.h"
#include "trackers/abstractuidownloadsstats.h"

namespace {
// The tray over the real statistics chain: speeds set on the run-time keeper
// reach the icon the way the engine's do.
struct TrayRig
{
    // The members below are already built when this body runs, except the tray, which is still
    // null.
    explicit TrayRig(AppLaunchMode mode = AppLaunchMode::allInOne(), bool updates = true, int style = 0)
    {
        if (updates)
            features->addFeature(AppFeatures::Updates);
        // The application's default.
        settings->setDefaultValue(AppSettings::settingName(AppSettings::IndicateDownloadAndUploadUsingTrayIcon), "1");
        // Made last, because its constructor looks at the feature and the setting; a feature added
        // later would bring no menu entry.
        tray = QSharedPointer<AppSystemTrayIconManager>::create(mode, style, stats, settings, features);
    }

    // Speeds of one running download; the statistics settle after a short delay.
    bool setSpeeds(qint64 down, qint64 up)
    {
        // The same id is used on each call, so new speeds replace the old ones and do not add up.
        // With both at 0 the download counts as stopped.
        AbstractDownloadLiveState live;
        live.running = down > 0 || up > 0;
        live.payloadDownloadSpeed = down;
        live.payloadUploadSpeed = up;
        runTime->setLiveState(1, live);
        // Runs the event loop until both totals match, and gives false after 3 seconds without a
        // match. Tests wrap the call in QVERIFY so that they do not go on with old speeds.
        return QTest::qWaitFor([&] { return stats->totalDownloadSpeed() == down && stats->totalUploadSpeed() == up; },
                               3000);
    }
    // Stores a value over the default, which resetToDefaults can later bring back.
    void setIndication(const char* value)
    {
        settings->setValue(AppSettings::settingName(AppSettings::IndicateDownloadAndUploadUsingTrayIcon),
                           QString::fromLatin1(value));
    }
    QStringList menuTexts() const
    {
        // Separators appear as "-", so a comparison also covers where the groups are divided.
        QStringList texts;
        for (const QAction* action : tray->menu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    // The order of these members matters: each initializer uses only members declared above it.
    // The tray comes last and is therefore released first.
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<TestParentSummInfoSource> summaries = QSharedPointer<TestParentSummInfoSource>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker = QSharedPointer<AbstractDownloadsTracker>::create(
        infos, runTime, summaries, AbstractDownloadsTracker::ExcludeFn());
    QSharedPointer<AbstractDownloadsStatsKeeper> keeper =
        QSharedPointer<AbstractDownloadsStatsKeeper>::create(infos, runTime, tracker, summaries);
    QSharedPointer<AbstractUiDownloadsStats> stats = QSharedPointer<AbstractUiDownloadsStats>::create(keeper);
    QSharedPointer<QtAppSettingsInMemoryManager> settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    QSharedPointer<AppFeaturesManager> features = QSharedPointer<AppFeaturesManager>::create();
    QSharedPointer<AppSystemTrayIconManager> tray;
};

// German for the entries the tray shows, in the context the program uses.
class GermanTrayTexts : public QTranslator
{
public:
    // No translation file is loaded, so the base class would report this translator as empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // Entries missing here, such as "Add download", give a null string, and Qt then falls back
        // to the source text.
        static const QHash<QString, QString> texts{{"Show main window", "Hauptfenster zeigen"},
                                                   {"About %1", "Über %1"},
                                                   {"Quit", "Beenden"}};
        // The manager translates through QObject::tr, so its texts are looked up under "QObject"
        // and not under its class name.
        return QLatin1String(context) == QLatin1String("QObject") ? texts.value(QString::fromUtf8(source)) : QString();
    }
};

// Every signal of the manager, by name, in the order they came.
QStringList recordSignals(AppSystemTrayIconManager* tray, const std::function<void()>& act)
{
    QStringList seen;
    using M = AppSystemTrayIconManager;
    // The signals share one signature without arguments, which lets a single list hold them with
    // their short names.
    const QList<QPair<void (M::*)(), QString>> all = {
        {&M::setMainWindowForegroundRequested, "foreground"}, {&M::showMainWindowRequested, "show"},
        {&M::createDownloadRequested, "add"},                {&M::showAboutRequested, "about"},
        {&M::quitRequested, "quit"},                         {&M::preferencesRequested, "preferences"},
        {&M::checkForUpdatesRequested, "updates"}};
    QList<QMetaObject::Connection> connections;
    // The name is copied into the lambda by an initializer, since C++17 does not allow capturing a
    // structured binding directly.
    for (const auto& [signal, name] : all)
        connections << QObject::connect(tray, signal, tray, [&seen, name = name] { seen << name; });
    act();
    // The lambdas refer to the local list, so they must be gone before this function returns.
    for (const auto& c : connections)
        QObject::disconnect(c);
    return seen;
}
} // namespace

// Each test builds its own TrayRig, so speeds and settings do not carry over between tests or data
// rows.
class TstAppSystemTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void iconStyleAndPictures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("downIcon");
        QTest::newRow("monochrome") << "monochrome" << ":/icons/down_mono.png";
        QTest::newRow("mixed case") << "MonoChrome" << ":/icons/down_mono.png";
        QTest::newRow("colored") << "Colored" << ":/icons/down.ico";
        // Only the full word selects monochrome; a shortened or unknown one gets the default
        // style, whose pictures are the .ico files of the colored style.
        QTest::newRow("abbreviation") << "mono" << ":/icons/down.ico";
        QTest::newRow("empty") << "" << ":/icons/down.ico";
        QTest::newRow("other") << "dark" << ":/icons/down.ico";
    }
    void iconStyleAndPictures()
    {
        QFETCH(QString, text);
        QFETCH(QString, downIcon);
        // Follows the text to a style and on to a path, then gives the same style to a real tray.
        const int style = AppSystemTrayIconManager::iconStyleFromText(text);
        QCOMPARE(AppSystemTrayIconManager::iconResource(style, AppSystemTrayIconManager::Downloading), downIcon);
        TrayRig rig(AppLaunchMode::allInOne(), true, style);
        // The speed forces a second picture after the one from the constructor, so the mask flag
        // is checked on an icon set by an update.
        QVERIFY(rig.setSpeeds(1000, 0));
        QCOMPARE(rig.tray->trayIcon()->icon().isMask(), downIcon.endsWith("_mono.png"));
    }

    void everyPictureLoads()
    {
        // Style 0 is left out because its paths equal those of style 1; 2 styles with 4 states
        // make 8 paths.
        for (int style : {1, 2}) {
            for (int state = 0; state < 4; ++state) {
                const QString path = AppSystemTrayIconManager::iconResource(style, state);
                // An image is null when the resource is absent or cannot be decoded, so this
                // catches both.
                QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            }
        }
    }

    void activityFollowsSpeedsAbove60_data()
    {
        QTest::addColumn<qint64>("down");
        QTest::addColumn<qint64>("up");
        QTest::addColumn<int>("state");
        // The rows sit on both sides of the limit: 60 is still idle and 61 is active, judged
        // separately for each direction. With 61 down and 60 up only the download counts, which
        // gives state 1.
        QTest::newRow("60 down is idle") << qint64(60) << qint64(0) << 0;
        QTest::newRow("61 down") << qint64(61) << qint64(0) << 1;
        QTest::newRow("61 up") << qint64(0) << qint64(61) << 2;
        QTest::newRow("60 up, 61 down") << qint64(61) << qint64(60) << 1;
        QTest::newRow("both") << qint64(5000) << qint64(61) << 3;
    }
    void activityFollowsSpeedsAbove60()
    {
        QFETCH(qint64, down);
        QFETCH(qint64, up);
        QFETCH(int, state);
        TrayRig rig;
        QCOMPARE(rig.tray->activityState(), 0);
        QVERIFY(rig.setSpeeds(down, up));
        QCOMPARE(rig.tray->activityState(), state);
        // Back to zero, to show that the icon also leaves an active state and does not only enter
        // one.
        QVERIFY(rig.setSpeeds(0, 0));
        QCOMPARE(rig.tray->activityState(), 0);
    }

    void indicationSettingSwitchesAtOnce()
    {
        TrayRig rig;
        QVERIFY(rig.setSpeeds(900, 900));
        QCOMPARE(rig.tray->activityState(), 3);
        // There is no wait before the next check: the change must reach the icon within this call.
        rig.setIndication("0");
        QCOMPARE(rig.tray->activityState(), 0);
        // Speeds change while it is off: still idle.
        QVERIFY(rig.setSpeeds(800, 0));
        QCOMPARE(rig.tray->activityState(), 0);
        // These speeds arrive while the setting is off. Switching on must compute from them and
        // give 3; the earlier 800 and 0 would give 1.
        QVERIFY(rig.setSpeeds(900, 900));
        rig.setIndication("1");
        QCOMPARE(rig.tray->activityState(), 3);
        rig.setIndication("0");
        // Brings back the "1" that TrayRig set as the default, so the reset has to be noticed like
        // an ordinary change.
        rig.settings->resetToDefaults();
        QCOMPARE(rig.tray->activityState(), 3);
    }

    void startsIdleWhenIndicationIsOff()
    {
        TrayRig first;
        QVERIFY(first.setSpeeds(900, 0));
        // Switched off while the download still runs, so the second manager starts with a speed
        // above the limit and the setting off.
        first.setIndication("0");
        // A manager made while the setting is off never shows activity.
        auto tray = QSharedPointer<AppSystemTrayIconManager>::create(AppLaunchMode::allInOne(), 0, first.stats,
                                                                     first.settings, first.features);
        QCOMPARE(tray->activityState(), 0);
        // The second manager shares the settings and statistics of the first. It began with the
        // indication off, so this counts as a switch and 900 down gives state 1 without a new
        // speed signal.
        first.setIndication("1");
        QCOMPARE(tray->activityState(), 1);
    }

    void menuByLaunchModeAndUpdates_data()
    {
        QTest::addColumn<bool>("remoteClient");
        QTest::addColumn<bool>("updates");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("emitted");
        // The last column names the signals in menu order. Updates, about and quit form one group,
        // so leaving out updates removes no separator, whereas leaving out preferences removes
        // one.
        QTest::newRow("all in one, updates")
            << false << true
            << QStringList{"Show main window", "-", "Add download", "-", "Preferences...", "-",
                           "Check for updates...", "About Veltrane", "Quit"}
            << QStringList{"show", "add", "preferences", "updates", "about", "quit"};
        QTest::newRow("all in one") << false << false
                                    << QStringList{"Show main window", "-", "Add download", "-", "Preferences...", "-",
                                                   "About Veltrane", "Quit"}
                                    << QStringList{"show", "add", "preferences", "about", "quit"};
        QTest::newRow("remote client, updates")
            << true << true
            << QStringList{"Show main window", "-", "Add download", "-", "Check for updates...", "About Veltrane", "Quit"}
            << QStringList{"show", "add", "updates", "about", "quit"};
        QTest::newRow("remote client") << true << false
                                       << QStringList{"Show main window", "-", "Add download", "-", "About Veltrane", "Quit"}
                                       << QStringList{"show", "add", "about", "quit"};
    }
    void menuByLaunchModeAndUpdates()
    {
        QFETCH(bool, remoteClient);
        QFETCH(bool, updates);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, emitted);
        // Mode and feature go in at construction, as the manager picks its entries there and does
        // not change them later.
        TrayRig rig(remoteClient ? AppLaunchMode::remoteAppClient("remote-1") : AppLaunchMode::allInOne(), updates);
        QCOMPARE(rig.menuTexts(), texts);
        QCOMPARE(rig.tray->menu()->defaultAction()->text(), QString("Show main window"));
        QCOMPARE(rig.tray->trayIcon()->contextMenu(), rig.tray->menu());
        QCOMPARE(rig.tray->trayIcon()->toolTip(), QString("Veltrane"));
        QVERIFY(rig.tray->trayIcon()->isVisible());
        // Entries are triggered from top to bottom, so the recorded order shows that each one is
        // tied to its own signal. Separators have no request to send and are skipped.
        const QStringList seen = recordSignals(rig.tray.data(), [&] {
            for (QAction* action : rig.tray->menu()->actions())
                if (!action->isSeparator())
                    action->trigger();
        });
        QCOMPARE(seen, emitted);
    }

    void menuTextsFollowTheLoadedTranslation()
    {
        TrayRig rig(AppLaunchMode::remoteAppClient("remote-1"), false);
        GermanTrayTexts german;
        QCoreApplication::installTranslator(&german);
        // The constructor stored the English texts in the entries; installing a translator alone
        // would not change them.
        rig.tray->updateTrayMenuStrings();
        // Can go before the comparison, since the entries keep the texts they were given.
        QCoreApplication::removeTranslator(&german);
        // "Über Veltrane" shows that the name is filled in after the lookup of "About %1".
        QCOMPARE(rig.menuTexts(),
                 (QStringList{"Hauptfenster zeigen", "-", "Add download", "-", "Über Veltrane", "Beenden"}));
    }

    void contextOpensOthersShow()
    {
        TrayRig rig;
        QSystemTrayIcon* icon = rig.tray->trayIcon().data();
        const QStringList seen = recordSignals(rig.tray.data(), [icon] {
            // Qt's signal is emitted by hand, so the test depends on no real click. Context alone
            // brings the window to the foreground; the other four reasons ask to show it.
            for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick,
                                QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown})
                emit icon->activated(reason);
        });
        QCOMPARE(seen, (QStringList{"foreground", "show", "show", "show", "show"}));
    }

    void iconOutlivingTheManagerHasNoMenu()
    {
        QSharedPointer<QSystemTrayIcon> icon;
        {
            // The inner scope ends the rig and with it the last reference to the manager, while
            // the pointer outside keeps the icon. The checks below therefore see what the
            // manager's destructor did to an icon still in use.
            TrayRig rig;
            icon = rig.tray->trayIcon();
        }
        QVERIFY(!icon->isVisible());
        QCOMPARE(icon->contextMenu(), nullptr);
    }
};

// Runs the private slots as tests, calling each one that has a _data partner once per row.
QTEST_MAIN(TstAppSystemTrayIcon)
#include "tst_appsystemtrayicon.moc"
