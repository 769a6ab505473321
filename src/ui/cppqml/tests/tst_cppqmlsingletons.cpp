#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "app/restrictedcppqmlapp.h"
#include "cppqmlmodule.h"

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

QByteArray qml(const char* imports, const char* body)
{
    return QByteArray("import QtQml\n") + imports + "\nQtObject {\n" + body + "\n}\n";
}

// Any QML warning while loading is a failure.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& source, QString* errors = nullptr)
{
    QQmlComponent component(&engine);
    component.setData(source, QUrl("qrc:/snippet.qml"));
    std::unique_ptr<QObject> object(component.isReady() ? component.create() : nullptr);
    if (errors)
        *errors = component.errorString();
    return object;
}

} // namespace

// The singletons and enumerations as the QML engine sees them, over the real
// module.
class TstCppQmlSingletons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void appAndApprAreTheSameObjectsEveryTime();
    void enumerationNamespacesReadButCannotBeCreated();
    void apprOffersOnlyItsTwoProperties();
    void singletonsAreNullAfterRelease();

private:
    std::unique_ptr<CppQmlModule> m_module;
};

void TstCppQmlSingletons::initTestCase()
{
    g_previous = qInstallMessageHandler(recordWarnings);
}

void TstCppQmlSingletons::cleanupTestCase()
{
    qInstallMessageHandler(g_previous);
}

void TstCppQmlSingletons::init()
{
    g_warnings.clear();
    m_module = std::make_unique<CppQmlModule>();
    m_module->initialize(true);
}

void TstCppQmlSingletons::cleanup()
{
    m_module.reset();
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

void TstCppQmlSingletons::appAndApprAreTheSameObjectsEveryTime()
{
    const QByteArray source = qml("import org.veltrane.vlt", "property QtObject a: App\nproperty QtObject r: Appr");
    for (int round = 0; round < 2; ++round) {
        QQmlEngine engine;
        for (int i = 0; i < 2; ++i) {
            auto object = create(engine, source);
            QVERIFY(object);
            QCOMPARE(object->property("a").value<QObject*>(), m_module->app());
            QCOMPARE(object->property("r").value<QObject*>(), m_module->appr());
        }
    }
}

void TstCppQmlSingletons::enumerationNamespacesReadButCannotBeCreated()
{
    QQmlEngine engine;
    auto object = create(engine, qml("import org.veltrane.vlt.appfeatures\nimport org.veltrane.vlt.qtsystemtheme",
                                     "property int donate: AppFeatures.Donate\nproperty int dark: QtSystemTheme.Dark"));
    QVERIFY(object);
    QCOMPARE(object->property("donate").toInt(), 26);
    QCOMPARE(object->property("dark").toInt(), 2);

    QString errors;
    QVERIFY(!create(engine, "import org.veltrane.vlt.appfeatures\nAppFeatures {}\n", &errors));
    QVERIFY2(errors.contains("Error: only enums"), qPrintable(errors));
}

void TstCppQmlSingletons::apprOffersOnlyItsTwoProperties()
{
    QQmlEngine engine;
    auto object = create(engine, qml("import org.veltrane.vlt", R"(
        property bool settingsUndefined: Appr.settings === undefined
        property string quitError: { try { Appr.quit(); return "none" } catch (e) { return e.name } }
        property bool bannerIsApps: Appr.remoteBanner === App.remoteBanner)"));
    QVERIFY(object);
    QVERIFY(object->property("settingsUndefined").toBool());
    QCOMPARE(object->property("quitError").toString(), QString("TypeError"));
    QVERIFY(object->property("bannerIsApps").toBool());
}

void TstCppQmlSingletons::singletonsAreNullAfterRelease()
{
    m_module->initialize(false);
    QQmlEngine engine;
    auto object = create(engine, qml("import org.veltrane.vlt", "property QtObject a: App\nproperty QtObject r: Appr"));
    QVERIFY(object);
    QVERIFY(!object->property("a").value<QObject*>());
    QVERIFY(!object->property("r").value<QObject*>());
    // The engine says so, once per singleton; nothing else is reported.
    QCOMPARE(g_warnings.filter("is not available because the callback function returns a null pointer").size(), 2);
    QCOMPARE(g_warnings.size(), 2);
    g_warnings.clear();
}

QTEST_MAIN(TstCppQmlSingletons)
#include "tst_cppqmlsingletons.moc"
