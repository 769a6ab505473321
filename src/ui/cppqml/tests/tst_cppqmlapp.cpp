/*
 * Tests CppQmlApp by building it from a Sources struct filled only as far as a case needs, then
 * driving it through signals, properties and invoked methods. Fakes for the frontend, the quit
 * confirmation and the donate object record or supply what the app exchanges with them, and
 * QSignalSpy counts what it emits. Each test builds its own app or module, so no state passes
 * between cases. What the sources refer to by raw pointer or reference is declared before the app,
 * so that it outlives it.
 */
#include <QSignalSpy>
#include <QTest>

#include "app/restrictedcppqmlapp.h"
#include "remote/cppqmlapprc.h"
#include "remote/cppqmlapprcclient.h"
#include "savedpasswords.h"
#include "switchedfrontendloadmanager.h"
#include "appurlcallprocessor.h"
#include "cppqmlapp.h"
#include "cppqmlmodule.h"
#include "app/qt/qtrunningobjectwithresult.h"
#include "files/abstractuifilesops.h"
#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "modules/appabstractuifrontendmodule.h"
#include "qt/misc/qttoggleswitchmirrorobject.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"

namespace {

// Stands in for the quit-confirmation manager, found by signal and slot names.
class FakeQuitConfirmation : public QObject
{
    Q_OBJECT
signals:
    // Renaming this signal or the slot below would still compile, but the app would no longer find
    // it and the quit tests would fail at run time.
    void confirmationRequested(bool forceSync, QString message);

public slots:
    // Appends each answer, so a test can tell no answer (an empty list) from a refusal (a single
    // false).
    void reportConfirmationRequestResult(bool confirmed) { results.append(confirmed); }

public:
    QList<bool> results;
};

// App over a load manager, the saved passwords and a URL-call processor.
CppQmlApp::Sources linkSources(const QSharedPointer<SwitchedFrontendLoadManager>& loadManager,
                               const std::shared_ptr<SavedPasswords>& client, AppUrlCallProcessor* processor)
{
    CppQmlApp::Sources sources;
    sources.loadManager = loadManager;
    // Only the table is handed over; the caller's SavedPasswords must outlive the app to keep the
    // database under it.
    sources.rcPasswords = client->table;
    sources.urlCallProcessor = processor;
    return sources;
}

// The smallest frontend that can be created. Tests fill its public members directly, and those
// left alone stay null.
class StubFrontend : public AppAbstractUiFrontendModule
{
public:
    StubFrontend() : AppAbstractUiFrontendModule(AppUiIncomingDownloads{}) {}
    void initialize(bool) override {}
};

// Does nothing but report the separator it was given, which stands for the engine's machine in the
// separator test.
class FakeFilesOps : public AbstractUiFilesOps
{
public:
    explicit FakeFilesOps(QChar separator) : m_separator(separator) {}
    bool removingFiles() const override { return false; }
    QChar separator() const override { return m_separator; }
    void continueRemoveFiles(qlonglong, bool, bool) override {}
    void abortRemoveFiles(qlonglong) override {}
    void checkIfPathExists(QString) override {}

private:
    QChar m_separator;
};

// Stands in for the donate banner's object, found by its slot's name.
class FakeDonate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Keeps each value in order, so a repeated or a missing call shows up.
    QList<bool> enabled;

public slots:
    void setShowDonateEnabled(bool on) { enabled << on; }
};

} // namespace

// QtTest runs each private slot as a test; one whose name ends in _data only supplies the rows for
// the test of the same name, which then runs once per row.
class TstCppQmlApp : public QObject
{
    Q_OBJECT
private slots:
    void childrenAreNullWithoutTheirFeatureOrMode();
    void commandsStartOnceWhicheverComesLast_data();
    void commandsStartOnceWhicheverComesLast();
    void quitConfirmationWithoutHandlerConfirmsAtOnce();
    void quitConfirmationWithHandlerAsksQml();
    void darkThemeAndColoursEmitOnlyOnChange();
    void moduleRelaysAndReleases();
    void connectingAppliesTheLinkPasswordAndIsRelayed();
    void systemThemeFollowsItsSourceAndEmitsOnChange();
    void frontendObjectsPassThroughUnderTheirQmlNames();
    void featureChildrenNeedTheirFeatureAndJob_data();
    void featureChildrenNeedTheirFeatureAndJob();
    void donateIsMadeByTheShellAndSwitchedByApp();
    void autorunAndQuitConfirmationSwitchGoToTheShell();
    void separatorsFollowTheEnginesMachine_data();
    void separatorsFollowTheEnginesMachine();
};

// With all features off and no other source given, the optional objects must be null, while those
// QML binds to without a check must still exist.
void TstCppQmlApp::childrenAreNullWithoutTheirFeatureOrMode()
{
    CppQmlApp::Sources sources;
    sources.hasFeature = [](AppFeatures::Feature) { return false; };
    CppQmlApp app(sources);
    QVERIFY(!app.portableVersionCreator());
    QVERIFY(!app.bugReporter());
    QVERIFY(!app.selfTest());
    QVERIFY(!app.isSelfTestMode());
    QVERIFY(!app.osPermissionsMgr());
    // Without a frontend there is nothing to show of the engine, but the
    // objects QML binds to exist, each empty.
    QVERIFY(!app.networkAuth());
    QVERIFY(!app.ignoreSslCertsErrs());
    QVERIFY(!app.ready());
    for (QObject* child : {app.tools(), app.hstrings(), app.cfg(), app.commands()}) {
        QVERIFY(child);
        // The app as parent ties the child's lifetime to the app's.
        QCOMPARE(child->parent(), &app);
    }
    // Read by property name, as QML does, so a renamed property fails here even though the C++
    // code still compiles.
    for (const char* name : {"downloads", "updates", "donate"}) {
        QObject* child = app.property(name).value<QObject*>();
        QVERIFY2(child, name);
        QCOMPARE(child->parent(), &app);
    }
    QObject* downloads = app.property("downloads").value<QObject*>();
    QVERIFY(!downloads->property("model").value<QObject*>());
    QVERIFY(!downloads->property("filesExistsActionsMgr").value<QObject*>());
    QObject* wholeApp = app.property("updates").value<QObject*>()->property("wholeApp").value<QObject*>();
    QVERIFY(wholeApp);
    QVERIFY(!wholeApp->property("updatesAvailable").toBool());
    // Nothing is compared after this call: it has only to return without a crash when there is no
    // update source behind it.
    QMetaObject::invokeMethod(wholeApp, "checkForUpdates");
    QObject* donate = app.property("donate").value<QObject*>();
    QVERIFY(!donate->property("showDonate").toBool());
    // A stored decline would put the next showing 30 days off. Here it must leave no schedule, or
    // enabling the banner below would still keep it hidden.
    QMetaObject::invokeMethod(donate, "onDonateDialogDeclined");
    app.enableShowDonate(true);
    QVERIFY2(donate->property("showDonate").toBool(), "nothing scheduled: the banner may show");
    QObject* languages = app.knownLanguagesModel();
    QVERIFY(languages);
    // Asked for twice, since the model must be made once and then reused.
    QCOMPARE(app.knownLanguagesModel(), languages);
    // toInt() gives 0 for an unknown property, so this checks the name as well as the value.
    QCOMPARE(app.property("MaxConnectionsPerServerLimit").toInt(), 20);
}

// The start depends on two independent events, so both orders of arrival are run.
void TstCppQmlApp::commandsStartOnceWhicheverComesLast_data()
{
    QTest::addColumn<bool>("readyFirst");
    QTest::newRow("ready, then QML loaded") << true;
    QTest::newRow("QML loaded, then ready") << false;
}

// After the first event nothing may start; after the second, commandsInitialized goes out once and
// the waiting link is taken; repeats of either event change nothing.
void TstCppQmlApp::commandsStartOnceWhicheverComesLast()
{
    QFETCH(bool, readyFirst);
    auto loadManager = QSharedPointer<SwitchedFrontendLoadManager>::create();
    auto client = std::make_shared<SavedPasswords>();
    AppUrlCallProcessor processor;
    // Handed over before the app exists, so the link has to wait in the processor until the app
    // takes it.
    processor.process(QUrl("vlt://remote_control?id=peer7"));

    CppQmlApp app(linkSources(loadManager, client, &processor));
    // Attached after construction, so a signal sent by the constructor would not be counted.
    QSignalSpy started(&app, &CppQmlApp::commandsInitialized);
    QSignalSpy readyChanged(&app, &CppQmlApp::readyChanged);

    if (readyFirst)
        loadManager->setReady(true);
    else
        app.onQmlModuleInitialized();
    QCOMPARE(started.count(), 0);
    QVERIFY2(processor.hasRemoteControlCall(), "the link waits for both events");

    if (readyFirst)
        app.onQmlModuleInitialized();
    else
        loadManager->setReady(true);
    QCOMPARE(started.count(), 1);
    // The link has left the processor, so it cannot be acted on a second time.
    QVERIFY(!processor.hasRemoteControlCall());
    // One in both rows: the change comes with setReady(true), and the loading of QML must not
    // report another.
    QCOMPARE(readyChanged.count(), 1);
    QVERIFY(app.ready());

    // Neither event again starts it a second time.
    emit loadManager->readyChanged();
    app.onQmlModuleInitialized();
    QCOMPARE(started.count(), 1);
}

// Nobody is connected to showQuitConfirmation, so the app has to confirm by itself; otherwise the
// quit would wait for an answer that cannot come.
void TstCppQmlApp::quitConfirmationWithoutHandlerConfirmsAtOnce()
{
    FakeQuitConfirmation confirmation;
    CppQmlApp::Sources sources;
    sources.quitConfirmation = &confirmation;
    CppQmlApp app(sources);
    QSignalSpy activate(&app, &CppQmlApp::activateRequested);
    // Sender and app share a thread, so the answer is expected in results by the time emit
    // returns.
    emit confirmation.confirmationRequested(false, QStringLiteral("Two downloads will stop."));
    QCOMPARE(confirmation.results, QList<bool>{true});
    // Nothing is asked, so there is no reason to bring the window forward.
    QCOMPARE(activate.count(), 0);
}

// With a handler connected the app must not answer by itself: it activates the window, passes the
// question on and waits for reportQuitConfirmationResult().
void TstCppQmlApp::quitConfirmationWithHandlerAsksQml()
{
    FakeQuitConfirmation confirmation;
    CppQmlApp::Sources sources;
    sources.quitConfirmation = &confirmation;
    CppQmlApp app(sources);
    QStringList order;
    // Both handlers write to one list, which shows the order of the two signals; two separate
    // spies would only give their counts.
    connect(&app, &CppQmlApp::activateRequested, &app, [&] { order << "activate"; });
    // This connection is also what makes the app ask instead of confirming at once.
    connect(&app, &CppQmlApp::showQuitConfirmation, &app, [&](const QString& m) { order << "ask " + m; });
    emit confirmation.confirmationRequested(false, QStringLiteral("m"));
    QCOMPARE(order, (QStringList{"activate", "ask m"}));
    QVERIFY(confirmation.results.isEmpty());
    // A refusal is used because the app's own answer without a handler is true, so a false can
    // come only from this call.
    app.reportQuitConfirmationResult(false);
    QCOMPARE(confirmation.results, QList<bool>{false});
}

void TstCppQmlApp::darkThemeAndColoursEmitOnlyOnChange()
{
    CppQmlApp app;
    QSignalSpy dark(&app, &CppQmlApp::useDarkThemeChanged);
    QSignalSpy background(&app, &CppQmlApp::titleBarBackgroundColorChanged);
    // setProperty() returns true only for a declared property that takes the value, so the name is
    // checked too. The second, equal write succeeds as well but must not emit.
    QVERIFY(app.setProperty("useDarkTheme", true));
    QVERIFY(app.setProperty("useDarkTheme", true));
    QCOMPARE(dark.count(), 1);
    QVERIFY(app.useDarkTheme());
    app.setProperty("titleBarBackgroundColor", QColor(Qt::black));
    app.setProperty("titleBarBackgroundColor", QColor(Qt::black));
    // A count of one also shows that the colour was not black at the start, or even the first
    // write would have been silent.
    QCOMPARE(background.count(), 1);
}

// The module holds the app and a restricted object for remote use. initialize(true) makes the
// restricted one available, and initialize(false) lets go of both.
void TstCppQmlApp::moduleRelaysAndReleases()
{
    CppQmlModule module;
    // A QPointer becomes null when the app is destroyed, which the last check relies on; a raw
    // pointer would dangle.
    QPointer<CppQmlApp> app = module.app();
    QVERIFY(app);
    module.initialize(true);
    QVERIFY(module.appr());
    // Both must give out the very same object, so the pointers are compared.
    QCOMPARE(module.appr()->remoteBanner(), app->remoteBanner());
    // A result of -1 means the name is not declared: the restricted object must offer neither the
    // settings nor quitting.
    QCOMPARE(module.appr()->metaObject()->indexOfProperty("settings"), -1);
    // indexOfMethod() takes a full signature; plain "quit" would give -1 even if the method
    // existed.
    QCOMPARE(module.appr()->metaObject()->indexOfMethod("quit()"), -1);

    QSignalSpy shutdown(&module, &CppQmlModule::shutdownRequested);
    QSignalSpy restart(&module, &CppQmlModule::restartAppRequested);
    // The app does not end the process itself; each request must come out of the module as exactly
    // one signal.
    app->quit();
    app->restart();
    QCOMPARE(shutdown.count(), 1);
    QCOMPARE(restart.count(), 1);

    module.initialize(false);
    QVERIFY(!module.app());
    QVERIFY(!module.appr());
    QVERIFY2(!app, "App goes with the module's last reference");
}

// A link may bring a password, but it is saved only when a connection to the peer named in the
// link is requested.
void TstCppQmlApp::connectingAppliesTheLinkPasswordAndIsRelayed()
{
    auto loadManager = QSharedPointer<SwitchedFrontendLoadManager>::create();
    auto client = std::make_shared<SavedPasswords>();
    AppUrlCallProcessor processor;
    processor.process(QUrl("vlt://remote_control?id=peer7&password=pw"));
    // Built over a module and not a bare app, because the module's relay of the connect request is
    // checked too.
    CppQmlModule module(linkSources(loadManager, client, &processor));
    CppQmlApp* app = module.app();
    module.initialize(true);
    // Both this and the next event are needed before the app takes the link from the processor.
    loadManager->setReady(true);
    app->onQmlModuleInitialized();
    QVERIFY2(client->stored().isEmpty(), "a link alone stores no password");

    QSignalSpy relayed(&module, &CppQmlModule::connectToRemoteAppRequested);
    auto* rc = qobject_cast<CppQmlAppRc*>(app->rc());
    QVERIFY(rc);
    // Another peer's connection must neither save the link's password nor use it up, since the
    // call for peer7 below still needs it.
    rc->clientObject()->connectToRemoteApp("other", false);
    QVERIFY(client->stored().isEmpty());
    rc->clientObject()->connectToRemoteApp("peer7", false);
    QCOMPARE(client->stored(), QStringList{"peer7:pw"});
    // Both requests are relayed, with or without a password from a link. In the spy, at(1).at(0)
    // is the first argument of the second signal.
    QCOMPARE(relayed.count(), 2);
    QCOMPARE(relayed.at(1).at(0).toString(), QString("peer7"));
}

void TstCppQmlApp::systemThemeFollowsItsSourceAndEmitsOnChange()
{
    // The source below captures this variable by reference, so assigning to it plays a change of
    // the desktop's theme.
    QtSystemTheme::Theme desktop = QtSystemTheme::Dark;
    CppQmlApp::Sources sources;
    sources.systemTheme = [&] { return desktop; };
    CppQmlApp app(sources);
    QCOMPARE(app.systemTheme(), QtSystemTheme::Dark);
    QSignalSpy changed(&app, &CppQmlApp::systemThemeChanged);
    // The source still answers Dark, so a check that finds no change has to stay silent.
    app.checkSystemTheme();
    QCOMPARE(changed.count(), 0);
    desktop = QtSystemTheme::Light;
    // The assignment alone tells the app nothing; it compares with the source again when asked to
    // check.
    app.checkSystemTheme();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(app.property("systemTheme").value<QtSystemTheme::Theme>(), QtSystemTheme::Light);
}

// The objects must reach QML as the same pointers, though some under other names:
// m_allowedNetworkMonitor as allowedNetMon, m_asyncLoadManager as asyncLoadMgr.
void TstCppQmlApp::frontendObjectsPassThroughUnderTheirQmlNames()
{
    auto frontend = QSharedPointer<StubFrontend>::create();
    frontend->m_filesOps = QSharedPointer<FakeFilesOps>::create(QLatin1Char('/'));
    frontend->m_allowedNetworkMonitor = QSharedPointer<QtToggleSwitchMirrorObject>::create();
    frontend->m_asyncLoadManager = QSharedPointer<SwitchedFrontendLoadManager>::create();
    CppQmlApp::Sources sources;
    sources.frontend = frontend;
    // Comes from the sources and not from the frontend. A bare QObject will do, as only the
    // pointer is compared.
    sources.jsonRequests = QSharedPointer<QObject>::create();
    CppQmlApp app(sources);
    QCOMPARE(app.property("filesOps").value<QObject*>(), frontend->m_filesOps.data());
    QCOMPARE(app.property("jsonRequests").value<QObject*>(), sources.jsonRequests.data());
    QCOMPARE(app.property("allowedNetMon").value<QObject*>(), frontend->m_allowedNetworkMonitor.data());
    QCOMPARE(app.property("asyncLoadMgr").value<QObject*>(), frontend->m_asyncLoadManager.data());
    // The frontend was given neither object, so a null has to pass through as null.
    QVERIFY(!app.property("storages").value<QObject*>());
    QVERIFY(!app.property("netOnlineStateMon").value<QObject*>());
    // These are made by the app itself even though the sources name nothing for them, hence the
    // check of the parent.
    for (const char* child : {"loc", "integration", "clipboard", "thirdPartyLibsInfos", "knownAntiviruses", "plugins"}) {
        auto* object = app.property(child).value<QObject*>();
        QVERIFY2(object && object->parent() == &app, child);
    }
    QCOMPARE(app.property("displayName").toString(), QString("Veltrane"));
    QCOMPARE(app.property("shortDisplayName").toString(), QString("VLT"));
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(app.property("version").toString()).hasMatch());
    QVERIFY(QRegularExpression("^[0-9a-f]{9}$").match(app.property("versionHash").toString()).hasMatch());
    QVERIFY(app.property("buildDateTime").toDateTime().isValid());
    // The interval depends on the platform, so the test asks only for a positive number.
    QVERIFY(app.property("doubleClickInterval").toInt() > 0);
}

void TstCppQmlApp::featureChildrenNeedTheirFeatureAndJob_data()
{
    QTest::addColumn<bool>("featured");
    QTest::addColumn<bool>("withJobs");
    QTest::newRow("features and jobs") << true << true;
    QTest::newRow("features without jobs") << true << false;
    // The remaining combination, neither feature nor job, is what
    // childrenAreNullWithoutTheirFeatureOrMode() runs.
    QTest::newRow("jobs without features") << false << true;
}

// A child may be made only when its feature is on and its maker is given; either one alone must
// leave the property null.
void TstCppQmlApp::featureChildrenNeedTheirFeatureAndJob()
{
    QFETCH(bool, featured);
    QFETCH(bool, withJobs);
    CppQmlApp::Sources sources;
    sources.hasFeature = [featured](AppFeatures::Feature f) {
        return featured && (f == AppFeatures::CreatePortableVersion || f == AppFeatures::SubmitBugReport);
    };
    if (withJobs) {
        // A plain running object is enough, as only the child's existence is tested and no job is
        // started.
        sources.makePortableVersionCreator = [] { return new QtRunningObjectWithResult; };
        sources.makeBugReporter = [] { return new QtRunningObjectWithResult; };
    }
    CppQmlApp app(sources);
    const bool made = featured && withJobs;
    // Comparing with made lets the same two lines check presence in the first row and absence in
    // the other two.
    QCOMPARE(app.property("portableVersionCreator").value<QObject*>() != nullptr, made);
    QCOMPARE(app.property("bugReporter").value<QObject*>() != nullptr, made);
}

void TstCppQmlApp::donateIsMadeByTheShellAndSwitchedByApp()
{
    // Becomes null when the fake is destroyed, so the test can see that after the inner scope.
    QPointer<FakeDonate> donate;
    CppQmlApp::Sources sources;
    // The fake takes the parent the app passes in, and that is what makes it go with the app.
    sources.makeDonate = [&donate](QObject* parent) { return donate = new FakeDonate(parent); };
    {
        CppQmlApp app(sources);
        QCOMPARE(app.property("donate").value<QObject*>(), donate.data());
        app.enableShowDonate(true);
        app.enableShowDonate(false);
        // Read inside the scope, because donate is null once the app is gone.
        QCOMPARE(donate->enabled, (QList<bool>{true, false}));
    }
    QVERIFY2(!donate, "the donate object goes with App");
    CppQmlApp bare;
    QVERIFY2(bare.property("donate").value<QObject*>(), "made without a maker too");
}

// Autorun goes through two callbacks, one that answers and one that acts, while the quit
// confirmation follows a switch object that can change outside the app.
void TstCppQmlApp::autorunAndQuitConfirmationSwitchGoToTheShell()
{
    bool autorun = false;
    QList<bool> requested;
    QtToggleSwitchSimpleObject quitSwitch;
    CppQmlApp::Sources sources;
    sources.autorunEnabled = [&] { return autorun; };
    sources.enableAutorun = [&](bool on) {
        // Recorded apart from the state, so that a doubled request would show although the final
        // state is the same.
        requested << on;
        autorun = on;
        return true;
    };
    sources.quitRequiresConfirmationSwitch = &quitSwitch;
    CppQmlApp app(sources);
    QVERIFY(!app.autorunEnabled());
    app.enableAutorun(true);
    QVERIFY(app.autorunEnabled());
    QCOMPARE(requested, QList<bool>{true});

    QSignalSpy changed(&app, &CppQmlApp::quitRequiresConfirmationChanged);
    QVERIFY(!app.property("quitRequiresConfirmation").toBool());
    // Changed on the switch and not through the app, which has to notice it and pass it on as its
    // own signal.
    quitSwitch.setSwitchedOn(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(app.property("quitRequiresConfirmation").toBool());

    // Without callbacks or a switch the request must be harmless and both questions answered with
    // false.
    CppQmlApp bare;
    bare.enableAutorun(true);
    QVERIFY(!bare.autorunEnabled());
    QVERIFY(!bare.quitRequiresConfirmation());
}

// The column "shown" is the path as the interface keeps it, and "native" the same path in the form
// of the engine's machine.
void TstCppQmlApp::separatorsFollowTheEnginesMachine_data()
{
    QTest::addColumn<QChar>("engineSeparator");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("native");
    QTest::newRow("engine here") << QChar('/') << "/home/u/a b/c.iso" << "/home/u/a b/c.iso";
    // Where '/' separates, a backslash is an ordinary character in a name: a\b is one file in
    // /home/u, and changing it to a/b would name another path.
    QTest::newRow("backslash is a name here") << QChar('/') << "/home/u/a\\b" << "/home/u/a\\b";
    QTest::newRow("remote Windows engine") << QChar('\\') << "C:/Users/u/c.iso" << "C:\\Users\\u\\c.iso";
}

void TstCppQmlApp::separatorsFollowTheEnginesMachine()
{
    QFETCH(QChar, engineSeparator);
    QFETCH(QString, shown);
    QFETCH(QString, native);
    auto frontend = QSharedPointer<StubFrontend>::create();
    frontend->m_filesOps = QSharedPointer<FakeFilesOps>::create(engineSeparator);
    CppQmlApp::Sources sources;
    sources.frontend = frontend;
    CppQmlApp app(sources);
    // Each row is converted both ways, so a path has to survive the round trip unchanged.
    QCOMPARE(app.toNativeSeparators(shown), native);
    QCOMPARE(app.fromNativeSeparators(native), shown);
    // Paths of this machine: no portable mapper, so only the separators change.
    QCOMPARE(app.localEncodePath("/home/u/x"), QString("/home/u/x"));
    // Holds in the remote Windows row too: a local path does not follow the engine's separator.
    QCOMPARE(app.localDecodePath("/home/u/x"), QString("/home/u/x"));
}

// Creates the application object and runs the test class. The moc file is included below it
// because the Q_OBJECT classes are defined in this source file and not in a header.
QTEST_MAIN(TstCppQmlApp)
#include "tst_cppqmlapp.moc"
