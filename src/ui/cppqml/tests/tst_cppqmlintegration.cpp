/*
 * Checks the object QML uses to reach system integration, together with the associations object it
 * owns. Two tests pass it a null module and so show the fallback answers and the fixed tables. The
 * last one builds a real module in a temporary home, compares the answers with its manager, then
 * switches one association on and off again. That home has to be in place before the module is
 * created, which initTestCase takes care of.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "appintegrationmodule.h"
#include "appintegrationsmanager.h"
#include "cppqmlappassociations.h"
#include "cppqmlintegration.h"
#include "desktoptesthome.h"

class TstCppQmlIntegration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void browserTable();
    void withoutModuleEverythingIsOff();
    void relaysTheRealManagers();

private:
    QTemporaryDir m_home;
};

void TstCppQmlIntegration::initTestCase()
{
    QVERIFY(m_home.isValid());
    desktopTestUseHome(m_home.path());
}

void TstCppQmlIntegration::browserTable()
{
    CppQmlIntegration integration(nullptr);
    for (int named : {1, 2, 4, 6, 7, 8})
        QVERIFY2(integration.isBrowserSupported(named), qPrintable(QString::number(named)));
    // No Linux program for these, nor for values outside the table.
    for (int unsupported : {0, 3, 5, 9, -1})
        QVERIFY2(!integration.isBrowserSupported(unsupported), qPrintable(QString::number(unsupported)));
}

void TstCppQmlIntegration::withoutModuleEverythingIsOff()
{
    CppQmlIntegration integration(nullptr);
    auto* associations = qobject_cast<CppQmlAppAssociations*>(integration.associations());
    QVERIFY(associations);
    QCOMPARE(associations->parent(), &integration);
    QVERIFY(!integration.isBrowserInstalled(KnownWebBrowsers::Firefox));
    QVERIFY(!integration.isIntegrationSupported("APPBTSETDEFTRCLIENT"));
    // With no module these two calls have nothing to act on and give no result to compare, so the
    // test is that they return at all.
    integration.enableIntegration("APPBTSETDEFTRCLIENT", true);
    integration.installBrowserExtension(KnownWebBrowsers::Chrome);
    QVERIFY(!associations->isAssociationSupported("APPBTMGNTASSOC"));
    associations->enableAssociation("APPBTMGNTASSOC", true);
    // The enable call just before must leave no trace: without a module the state still reads as
    // off.
    QVERIFY(!associations->isAssociationEnabled("APPBTMGNTASSOC"));

    // These texts do not depend on a module. The lookup is case-sensitive, so the lower-case id
    // gets an empty text, like an unknown one.
    QCOMPARE(associations->associationDisplayText("APPBTMGNTASSOC"), QString("Associate with magnet links"));
    QCOMPARE(associations->associationDisplayText("APPBTTRNTASSOC"), QString("Associate with torrent files"));
    QCOMPARE(associations->associationDisplayText("appbtmgntassoc"), QString());
    QCOMPARE(associations->associationDisplayText("OTHER"), QString());
}

void TstCppQmlIntegration::relaysTheRealManagers()
{
    auto module = QSharedPointer<AppIntegrationModule>::create(desktopTestCore(m_home.path()));
    module->initialize(true);
    QVERIFY(module->integrationsManager());
    CppQmlIntegration integration(module);
    auto* associations = qobject_cast<CppQmlAppAssociations*>(integration.associations());
    const auto manager = module->integrationsManager();

    // Compared with the manager's own answer and not with a fixed value, so the check holds
    // whether the manager says yes or no.
    QCOMPARE(integration.isIntegrationSupported("APPBTSETDEFTRCLIENT"),
             manager->isIntegrationSupported("APPBTSETDEFTRCLIENT"));
    QVERIFY(!integration.isIntegrationSupported("NOSUCHINTEGRATION"));
    QVERIFY(associations->isAssociationSupported("APPBTTRNTASSOC"));
    QVERIFY(!associations->isAssociationEnabled("APPBTTRNTASSOC"));

    QSignalSpy changed(associations, &CppQmlAppAssociations::changed);
    associations->enableAssociation("APPBTTRNTASSOC", true);
    // Runs the event loop while waiting, and accepts more than one signal.
    QTRY_VERIFY(changed.count() >= 1);
    QVERIFY(associations->isAssociationEnabled("APPBTTRNTASSOC"));
    associations->enableAssociation("APPBTTRNTASSOC", false);
    QTRY_VERIFY(!associations->isAssociationEnabled("APPBTTRNTASSOC"));
    module->initialize(false);
}

QTEST_GUILESS_MAIN(TstCppQmlIntegration)
#include "tst_cppqmlintegration.moc"
