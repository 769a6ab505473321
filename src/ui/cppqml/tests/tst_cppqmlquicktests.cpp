#include <QDir>
#include <QLibraryInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>
#include <QtQuickTest>

#include "cppqmlmodule.h"
#include "modules/appabstractuifrontendmodule.h"
#include "testrequiredtools.h"

namespace {

// The frontend as the facade sees it before any engine is attached.
class StandInFrontend : public AppAbstractUiFrontendModule
{
public:
    StandInFrontend() : AppAbstractUiFrontendModule(AppUiIncomingDownloads{}) {}
    void initialize(bool) override {}
};

// Gives the QML test cases the real module, initialised over a stand-in
// frontend, and lets them release it.
class QuickTestSetup : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void releaseModule()
    {
        if (m_module)
            m_module->initialize(false);
    }

public slots:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        if (!m_module) {
            CppQmlApp::Sources sources;
            sources.frontend = QSharedPointer<StandInFrontend>::create();
            m_module = std::make_unique<CppQmlModule>(sources);
            m_module->initialize(true);
        }
        engine->rootContext()->setContextProperty(QStringLiteral("cppQmlModule"), this);
    }
    void cleanupTestCase() { m_module.reset(); }

private:
    std::unique_ptr<CppQmlModule> m_module;
};

bool hasQmlTestModule()
{
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + QStringLiteral("/QtTest/qmldir"));
}

} // namespace

// The QML side of the singletons, as QtQuickTest cases; the cases fail on any warning.
class TstCppQmlQuickTests : public QObject
{
    Q_OBJECT
private slots:
    void qmlTestCases();
};

void TstCppQmlQuickTests::qmlTestCases()
{
    TEST_REQUIRE(testMissing(!hasQmlTestModule(),
                             "the QML module QtTest (Debian package qml6-module-qttest) is not installed"));
    QuickTestSetup setup;
    QByteArray program("tst_cppqmlquicktests");
    char* argv[] = {program.data(), nullptr};
    // Named by the build: source file names are relative to the repository.
    const QByteArray dir = qgetenv("VLT_QML_TESTS_DIR");
    QVERIFY(!dir.isEmpty());
    QCOMPARE(quick_test_main_with_setup(1, argv, "cppqml", dir.constData(), &setup), 0);
}

QTEST_MAIN(TstCppQmlQuickTests)
#include "tst_cppqmlquicktests.moc"
