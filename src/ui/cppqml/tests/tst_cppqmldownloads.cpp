// App.downloads over "UiFrontend" directly connected to "UiBackend" on the
// real engine of this process.
#include "downloads/cppqmlabstractdownloadsmergeoptionschooser.h"
#include "downloads/cppqmldownloads.h"
#include "manager/abstractuidownloadsmanager.h"
#include "trackers/abstractuidownloadstracker.h"
#include "uimodulesenginerig.h"

#include "app/qt/qtabstracttwowaynetworkauthrequestor.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "qt/network/qtabstractignoresslcertificateerrorsrequestor.h"
#include "questions/cppqmlignoresslcertserrors.h"
#include "questions/cppqmlnetworkauth.h"
#include "settings/cppqmldmcoresettings.h"
#include "settings/cppqmlsettings.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>

namespace {

// The engine's modules with "UiFrontend" initialised.
struct FacadeRig : UiModulesEngineRig
{
    // The base class starts the engine's modules and sets started. When that fails the frontend is
    // left alone, and started stays false for the test to check.
    FacadeRig() : UiModulesEngineRig({"downloadslocal"})
    {
        if (!started)
            return;
        frontend->initialize(true);
        // From here on started also covers the frontend, so a test needs to check only this one
        // flag.
        started = !frontend->initFailed(true);
    }
    ~FacadeRig()
    {
        // Runs before the base class destructor, so the frontend is shut down while the rest of
        // the rig still exists. The pointer may be null after a failed start.
        if (frontend)
            frontend->initialize(false);
    }
};

} // namespace

// Each test builds a rig of its own and stops at once if it did not start, because the facades
// read the frontend's members directly.
class TestCppQmlDownloads : public QObject
{
    Q_OBJECT

private slots:
    // Sends the standard paths to test locations, so the engine does not touch the user's own
    // files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void handsOutTheFrontendsObjectsAndItsOwn()
    {
        FacadeRig rig;
        QVERIFY(rig.started);
        // Declared outside the block so that it outlives the facade it is taken from.
        QSharedPointer<CppQmlAbstractDownloadsMergeOptionsChooser> chooser;
        {
            CppQmlDownloads downloads(rig.frontend);
            const QMetaObject* mo = downloads.metaObject();
            // Counts the properties this class declares itself, without those of QObject. Adding
            // or removing one means changing the number.
            QCOMPARE(mo->propertyCount() - mo->propertyOffset(), 24);
            const bool hasReports = !rig.frontend->m_downloadsErrorsReportsManager.isNull();
            for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
                const QMetaProperty p = mo->property(i);
                // QML gets no change signal for a constant property, so each object has to be in
                // place from the start.
                QVERIFY(p.isConstant());
                QObject* value = p.read(&downloads).value<QObject*>();
                // The one property allowed to be null, and only when the frontend has no such
                // manager.
                if (QByteArray(p.name()) == "errorsReportsMgr")
                    QCOMPARE(value != nullptr, hasReports);
                else
                    QVERIFY2(value, p.name());
            }
            QCOMPARE(downloads.mgr(), rig.frontend->m_downloadsManager.get());
            QCOMPARE(downloads.tracker(), rig.frontend->m_uiDownloadsTracker.get());
            QVERIFY(downloads.expiredDownloads()->parent() == &downloads);
            // The chooser is held by shared pointers. A QObject parent would be a second owner and
            // delete it with the facade.
            QCOMPARE(downloads.mergeOptionsChooser()->parent(), nullptr);
            chooser = downloads.sharedMergeOptionsChooser();
        }
        // The engine's united chooser may still hold it.
        QVERIFY(chooser);
        QCOMPARE(chooser->pendingNewDownloadIdsCount(), 0);
    }

    void theOtherFacadesOnTheSameFrontend()
    {
        FacadeRig rig;
        QVERIFY(rig.started);
        auto& f = *rig.frontend;

        CppQmlSettings settings(CppQmlSettings::sourcesOf(f, rig.host->coreHelper().get()));
        auto* dmcore = qobject_cast<CppQmlDmCoreSettings*>(settings.dmcore());
        QVERIFY(dmcore && settings.downloadOptions() && settings.tum());
        QSignalSpy changed(&settings, &CppQmlSettings::changed);
        dmcore->setValue(DmCoreSettings::MaxDownloadSpeed, "12345");
        QTRY_COMPARE(dmcore->value(DmCoreSettings::MaxDownloadSpeed), QString("12345"));
        // The speed set through the facade ends up in the frontend's own settings, under this key.
        QCOMPARE(f.m_settings->value("TumSettingsFirstValue"), QString("12345"));
        // wait() accepts only a signal emitted after it is called, so changed() has to follow the
        // moment when the new value can be read.
        QVERIFY(changed.wait(1000));
        // A setting of its own that has a default makes the settings non-default.
        QVERIFY(f.m_settings->defaultValues().contains("AutoRetryFailedDownloads"));
        const QString retry = dmcore->value(DmCoreSettings::AutoRetryFailedDownloads);
        // Flips whatever value is stored, so it is a real change whichever way the setting stood.
        dmcore->setValue(DmCoreSettings::AutoRetryFailedDownloads, retry == "1" ? "0" : "1");
        QTRY_VERIFY(settings.hasNonDefaultValues());
        // A negative interval is not kept as given: -7 reads back as -1.
        settings.setDbBackupMinInterval(-7);
        QTRY_COMPARE(settings.dbBackupMinInterval(), -1);

        // The frontend's requestors reach the question facades.
        QVERIFY(CppQmlIgnoreSslCertsErrors::twoWay(f.m_ignoreSslCertsErrorsRequestor));
        CppQmlIgnoreSslCertsErrors ssl(CppQmlIgnoreSslCertsErrors::twoWay(f.m_ignoreSslCertsErrorsRequestor));
        CppQmlNetworkAuth auth(f.m_networkAuthRequestor);
        QSignalSpy gotAuth(&auth, &CppQmlNetworkAuth::gotRequest);
        const QtNetworkAuthScope scope(false, QUrl("https://auth.example"), "R");
        // Called by name through the meta-object, which needs the argument type spelled exactly as
        // declared.
        QMetaObject::invokeMethod(f.m_networkAuthRequestor.get(), "requestAuth", Q_ARG(QtNetworkAuthScope, scope));
        QTRY_COMPARE(gotAuth.count(), 1);
        auth.submit(auth.currentPendingRequest(), true, false);
        // Submitting the answer has to clear the request from the frontend's requestor, not just
        // from the facade.
        QTRY_VERIFY(!f.m_networkAuthRequestor->hasPendingRequests());
    }

    void qmlReadsTheDownloadsEnumerations()
    {
        FacadeRig rig;
        QVERIFY(rig.started);
        // The test registers no QML types itself, so both modules imported below must be known
        // once the facade exists.
        CppQmlDownloads downloads(rig.frontend);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml\n"
                          "import org.veltrane.vlt.abstractdownloadsui\n"
                          "import org.veltrane.vlt.abstractdownloadoption\n"
                          "QtObject {\n"
                          "  property int high: AbstractDownloadsUi.DownloadPriorityHigh\n"
                          "  property int notOnline: AbstractDownloadsUi.AspcNotOnline\n"
                          "  property int title: AbstractDownloadOption.PreferredTitle\n"
                          "}\n",
                          QUrl());
        // create() returns null on a bad import or an unknown name, and the reason is then in
        // errorString().
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("high").toInt(), 20);
        QCOMPARE(object->property("notOnline").toInt(), 0);
        QCOMPARE(object->property("title").toInt(), 64);
    }
};

// Runs on a QCoreApplication: QML objects are created here, but no window.
QTEST_GUILESS_MAIN(TestCppQmlDownloads)
#include "tst_cppqmldownloads.moc"
