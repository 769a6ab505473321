// App.downloads over "UiFrontend" directly connected to "UiBackend" on the
// real engine of this process.
#include "appnetworkcore.h"
#include "downloads/cppqmlabstractdownloadsmergeoptionschooser.h"
#include "downloads/cppqmldownloads.h"
#include "enginehostrun.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "local/modules/appabstractuibackendmodule.h"
#include "local/modules/appabstractuidirectlyconnectedfrontendmodule.h"
#include "manager/abstractuidownloadsmanager.h"
#include "trackers/abstractuidownloadstracker.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>

namespace {

struct FacadeRig
{
    FacadeRig()
    {
        host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadslocal"})));
        if (!host || !host->startEngine())
            return;
        backend = QSharedPointer<AppAbstractUiBackendModule>::create(host->coreHelper(), host->networkCore(),
                                                                     host->downloadsModules(), host->dmCore());
        backend->initialize(true);
        frontend = QSharedPointer<AppAbstractUiDirectlyConnectedFrontendModule>::create(
            host->coreHelper(), host->networkCore(), host->dmCore(), backend,
            AppUiIncomingDownloads{QSharedPointer<AbstractNewDownloadsRequestsKeeper>::create(),
                                   host->networkCore()->m_nextDownloadId});
        frontend->initialize(true);
        started = !frontend->initFailed(true);
    }
    ~FacadeRig()
    {
        if (frontend)
            frontend->initialize(false);
        frontend.reset();
        if (backend)
            backend->initialize(false);
        backend.reset();
        if (host) {
            host->stopEngine();
            host->shutdown();
        }
    }

    EngineHome home;
    LoopbackServicesAddress services;
    std::unique_ptr<DmCoreEngineHost> host;
    QSharedPointer<AppAbstractUiBackendModule> backend;
    QSharedPointer<AppAbstractUiDirectlyConnectedFrontendModule> frontend;
    bool started = false;
};

} // namespace

class TestCppQmlDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void handsOutTheFrontendsObjectsAndItsOwn()
    {
        FacadeRig rig;
        QVERIFY(rig.started);
        QSharedPointer<CppQmlAbstractDownloadsMergeOptionsChooser> chooser;
        {
            CppQmlDownloads downloads(rig.frontend);
            const QMetaObject* mo = downloads.metaObject();
            QCOMPARE(mo->propertyCount() - mo->propertyOffset(), 24);
            const bool hasReports = !rig.frontend->m_downloadsErrorsReportsManager.isNull();
            for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
                const QMetaProperty p = mo->property(i);
                QVERIFY(p.isConstant());
                QObject* value = p.read(&downloads).value<QObject*>();
                if (QByteArray(p.name()) == "errorsReportsMgr")
                    QCOMPARE(value != nullptr, hasReports);
                else
                    QVERIFY2(value, p.name());
            }
            QCOMPARE(downloads.mgr(), rig.frontend->m_downloadsManager.get());
            QCOMPARE(downloads.tracker(), rig.frontend->m_uiDownloadsTracker.get());
            QVERIFY(downloads.expiredDownloads()->parent() == &downloads);
            QCOMPARE(downloads.mergeOptionsChooser()->parent(), nullptr);
            chooser = downloads.sharedMergeOptionsChooser();
        }
        // The engine's united chooser may still hold it.
        QVERIFY(chooser);
        QCOMPARE(chooser->pendingNewDownloadIdsCount(), 0);
    }

    void qmlReadsTheDownloadsEnumerations()
    {
        FacadeRig rig;
        QVERIFY(rig.started);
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
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("high").toInt(), 20);
        QCOMPARE(object->property("notOnline").toInt(), 0);
        QCOMPARE(object->property("title").toInt(), 64);
    }
};

QTEST_GUILESS_MAIN(TestCppQmlDownloads)
#include "tst_cppqmldownloads.moc"
