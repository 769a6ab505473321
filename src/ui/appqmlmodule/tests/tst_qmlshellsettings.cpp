/*
 * Runs the shell's settings component and its window state saver against settings.ini files in
 * temporary folders. Each test writes a file, creates the QML object through QmlFixture with that
 * path as an initial property, then reads properties, calls QML functions or reads the file back.
 * Most tests end by requiring an empty warnings list, so a bad value must be handled quietly as
 * well as correctly.
 */
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "cppqmlmodule.h"

namespace {

const QUrl settingsToolsUrl(QStringLiteral("qrc:/qml_ui/common/UiSettingsTools.qml"));

// A settings.ini as a user leaves it after editing it by hand.
QString writeIni(const QTemporaryDir& dir, const QByteArray& text)
{
    // The name is fixed, so a second call for the same folder replaces the file, which the import
    // test relies on.
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

// One engine with the list of what went wrong in it. Objects it creates must go before it does;
// the tests declare the fixture first and the object after it, so that scope end destroys them in
// that order.
class QmlFixture
{
public:
    QmlFixture()
    {
        // The warnings go to the list instead, where the tests compare and print them.
        m_engine.setOutputWarningsToStandardError(false);
        QObject::connect(&m_engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                m_warnings << e.toString();
        });
    }

    std::unique_ptr<QObject> create(const QUrl& url, const QVariantMap& properties)
    {
        // Resource files load at once, so the component is ready or failed by the next line. The
        // created object outlives this local component.
        QQmlComponent component(&m_engine, url);
        return finish(component, properties);
    }

    std::unique_ptr<QObject> createFromText(const QByteArray& text, const QUrl& base, const QVariantMap& properties)
    {
        QQmlComponent component(&m_engine);
        // The base address lets the text use types that lie beside it without an import, as
        // WindowStateSaver below.
        component.setData(text, base);
        return finish(component, properties);
    }

    QStringList warnings() const { return m_warnings; }

private:
    std::unique_ptr<QObject> finish(QQmlComponent& component, const QVariantMap& properties)
    {
        // Load errors are kept in the component, so they are copied to the list for the callers'
        // failure message.
        if (component.isError())
            m_warnings << component.errorString();
        // The properties are set before the object completes, so the component starts with the
        // test's file. A failed load gives null, which callers check first.
        return std::unique_ptr<QObject>(component.createWithInitialProperties(properties));
    }

    QQmlEngine m_engine;
    QStringList m_warnings;
};

} // namespace

class TstQmlShellSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void zoomFromHandEditedIni_data();
    void zoomFromHandEditedIni();
    void listColumnsFromHandEditedIni_data();
    void listColumnsFromHandEditedIni();
    void hiddenTagsNeedAnObject();
    void resetKeepsZoomUntilNextStart();
    void importedFileIsReadAgain();
    void windowGeometryOnlyForTheSameDesktop_data();
    void windowGeometryOnlyForTheSameDesktop();
    void windowOffTheScreenIsMovedBack();

private:
    std::unique_ptr<CppQmlModule> m_module;
};

// Runs once before the first test, so the module is initialized before any QML loads. All tests
// share this instance.
void TstQmlShellSettings::initTestCase()
{
    m_module = std::make_unique<CppQmlModule>();
    m_module->initialize(true);
}

void TstQmlShellSettings::cleanupTestCase()
{
    m_module.reset();
}

// Each row gives the raw file and what the component must make of it. Zooms that are not positive
// numbers become 1, and a missing or unknown version becomes the default that the test passes in.
void TstQmlShellSettings::zoomFromHandEditedIni_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("zoom2");
    QTest::addColumn<int>("uiVersion");
    QTest::newRow("missing") << QByteArray("[General]\ntheme=dark\n") << 1.0 << 1.0 << 1;
    // "@Invalid()" is how QSettings writes an invalid QVariant, so the second zoom exists as a key
    // but has no value.
    QTest::newRow("not a number") << QByteArray("[General]\nzoom=big\nzoom2=@Invalid()\n") << 1.0 << 1.0 << 1;
    QTest::newRow("zero") << QByteArray("[General]\nzoom=0\nzoom2=0.0\n") << 1.0 << 1.0 << 1;
    QTest::newRow("negative") << QByteArray("[General]\nzoom=-1.5\nzoom2=-3\n") << 1.0 << 1.0 << 1;
    QTest::newRow("empty") << QByteArray("[General]\nzoom=\nzoom2= \n") << 1.0 << 1.0 << 1;
    // Different numbers for the two zooms show that each is read from its own key.
    QTest::newRow("valid") << QByteArray("[General]\nzoom=1.5\nzoom2=0.75\nuiVersion=2\n") << 1.5 << 0.75 << 2;
    QTest::newRow("unknown version") << QByteArray("[General]\nuiVersion=7\n") << 1.0 << 1.0 << 1;
}

void TstQmlShellSettings::zoomFromHandEditedIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(double, zoom);
    QFETCH(double, zoom2);
    QFETCH(int, uiVersion);
    QTemporaryDir dir;
    QmlFixture qml;
    // The default version is given here, so the expected 1 does not depend on the program's own
    // default.
    auto tools = qml.create(settingsToolsUrl, {{"iniFile", writeIni(dir, ini)}, {"defaultUiVersion", 1}});
    QVERIFY2(tools, qPrintable(qml.warnings().join('\n')));
    QCOMPARE(tools->property("zoom").toDouble(), zoom);
    QCOMPARE(tools->property("zoom2").toDouble(), zoom2);
    QCOMPARE(tools->property("uiVersion").toInt(), uiVersion);
    QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
}

// A column is hidden only by an object entry whose "visible" is false. Text that does not parse,
// or has another shape, hides nothing.
void TstQmlShellSettings::listColumnsFromHandEditedIni_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("cut off") << QByteArray("{\"status\": {\"visible\": fal") << QStringList();
    QTest::newRow("not json") << QByteArray("status,speed") << QStringList();
    QTest::newRow("array") << QByteArray("[{\"visible\": false}]") << QStringList();
    // The entries themselves are false and "no", not objects with a "visible" field, so both
    // columns stay.
    QTest::newRow("entry not an object") << QByteArray("{\"speed\": false, \"size\": \"no\"}") << QStringList();
    QTest::newRow("two hidden") << QByteArray("{\"speed\": {\"visible\": false}, \"added\": {\"visible\": false},"
                                              " \"size\": {\"visible\": true}}")
                                << QStringList{"speed", "added"};
}

void TstQmlShellSettings::listColumnsFromHandEditedIni()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, hidden);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    {
        // The inner scope ends before the component is created, and the QSettings destructor
        // writes the file. QSettings also does the quoting that JSON's commas and quotes need in
        // an ini file.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("downloadsListColumns"), QString::fromUtf8(value));
    }
    QmlFixture qml;
    auto tools = qml.create(settingsToolsUrl, {{"iniFile", ini}});
    QVERIFY2(tools, qPrintable(qml.warnings().join('\n')));
    // "status" is in no row's hidden list; in the last row it is missing from the JSON altogether
    // and must still be visible.
    for (const QString column : {"status", "speed", "size", "added"}) {
        QVariant visible;
        // QML functions without type annotations take and return QVariant, so the argument types
        // must be given as such for the call to be found.
        QMetaObject::invokeMethod(tools.get(), "isDownloadsListColumnVisible", Q_RETURN_ARG(QVariant, visible),
                                  Q_ARG(QVariant, column));
        QCOMPARE(visible.toBool(), !hidden.contains(column));
    }
    QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
}

void TstQmlShellSettings::hiddenTagsNeedAnObject()
{
    // Only a map with the tag as key hides it. A plain "5" and a list holding 5 are values of the
    // wrong shape and must be ignored.
    const QList<QPair<QVariant, bool>> cases{
        {QStringLiteral("5"), false},
        {QVariantList{5, 6}, false},
        {QVariantMap{{"5", true}}, true},
    };
    for (const auto& [stored, tag5Hidden] : cases) {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("hideTags"), stored);
        }
        QmlFixture qml;
        auto tools = qml.create(settingsToolsUrl, {{"iniFile", ini}});
        QVERIFY2(tools, qPrintable(qml.warnings().join('\n')));
        for (int tag : {5, 6, 0}) {
            QVariant hidden;
            QMetaObject::invokeMethod(tools.get(), "isTagHidden", Q_RETURN_ARG(QVariant, hidden), Q_ARG(QVariant, tag));
            // With the map, 5 is hidden while 6 and 0 are not; in the other two cases none is.
            QCOMPARE(hidden.toBool(), tag == 5 && tag5Hidden);
        }
        // An ignored value does not count as a change from the defaults either.
        QCOMPARE(tools->property("hasNonDefaultValues").toBool(), tag5Hidden);
        QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
    }
}

// A reset writes the defaults to the file at once, except the zoom: the running shell keeps its
// own and the new one waits under separate keys.
void TstQmlShellSettings::resetKeepsZoomUntilNextStart()
{
    QTemporaryDir dir;
    // The JSON is quoted and its inner quotes escaped, since this text goes to the file raw and
    // QSettings has to read it as one string.
    const QString ini = writeIni(dir, "[General]\nzoom=1.5\ntheme=dark\ncloseButtonHidesApp=false\n"
                                      "downloadsListColumns=\"{\\\"size\\\":{\\\"visible\\\":false}}\"\n");
    QmlFixture qml;
    auto tools = qml.create(settingsToolsUrl, {{"iniFile", ini}, {"defaultUiVersion", 1}});
    QVERIFY2(tools, qPrintable(qml.warnings().join('\n')));
    QVERIFY(tools->property("hasNonDefaultValues").toBool());
    QVERIFY(QMetaObject::invokeMethod(tools.get(), "resetToDefaults"));
    QCOMPARE(tools->property("zoom").toDouble(), 1.5);
    // Still true after the reset, while the zoom in use is 1.5 and not 1.
    QVERIFY(tools->property("hasNonDefaultValues").toBool());
    // The object goes before the file is read, so that nothing it still had to write is missed.
    tools.reset();

    QSettings s(ini, QSettings::IniFormat);
    QCOMPARE(s.value(QStringLiteral("scheduledZoom")).toDouble(), 1.0);
    QCOMPARE(s.value(QStringLiteral("scheduledZoom2")).toDouble(), 1.0);
    QCOMPARE(s.value(QStringLiteral("theme")).toString(), QStringLiteral("system"));
    QCOMPARE(s.value(QStringLiteral("closeButtonHidesApp")).toBool(), true);
    // A removed key and an empty value both pass here.
    QCOMPARE(s.value(QStringLiteral("downloadsListColumns")).toString(), QString());
    QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
}

void TstQmlShellSettings::importedFileIsReadAgain()
{
    QTemporaryDir dir;
    const QString ini = writeIni(dir, "[General]\ntheme=dark\nzoom=1.25\n");
    QmlFixture qml;
    auto tools = qml.create(settingsToolsUrl, {{"iniFile", ini}});
    QVERIFY2(tools, qPrintable(qml.warnings().join('\n')));
    // Fetched again after reload(), because the property may hold another object by then.
    auto* settings = tools->property("settings").value<QObject*>();
    QCOMPARE(settings->property("theme").toString(), QStringLiteral("dark"));
    // An import writes the file behind the settings object's back.
    writeIni(dir, "[General]\ntheme=light\nzoom=abc\nuiVersion=2\n");
    QVERIFY(QMetaObject::invokeMethod(tools.get(), "reload"));
    settings = tools->property("settings").value<QObject*>();
    QCOMPARE(settings->property("theme").toString(), QStringLiteral("light"));
    // Neither the earlier 1.25 nor an error: "abc" is no number, so the zoom falls back to 1.
    QCOMPARE(tools->property("zoom").toDouble(), 1.0);
    QCOMPARE(tools->property("uiVersion").toInt(), 2);
    QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
}

namespace {

// The aliases let the tests set the saver's file and desktop size as initial properties of the
// window. It does not set "visible", so showing it is left to the saver. 910 is the width it keeps
// when the saved state is not used, and the delays of 10 ms keep the tests short.
const QByteArray windowWithSaver = R"(
import QtQuick
import QtQuick.Window
Window {
    id: w
    width: 910
    height: 610
    property alias saver: saver
    property alias desktopWidth: saver.desktopAvailableWidth
    property alias desktopHeight: saver.desktopAvailableHeight
    property alias iniFile: saver.iniFile
    WindowStateSaver {
        id: saver
        window: w
        windowName: "appWindow"
        positionCheckDelay: 10
        saveDelay: 10
    }
}
)";

// Saves a state for a desktop of 1200 by 760; top and height are the same for all callers. The
// file is complete once the local QSettings is destroyed on return.
QString writeWindowState(const QTemporaryDir& dir, int x, int width, int visibility)
{
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("appWindow"));
    s.setValue(QStringLiteral("x"), x);
    s.setValue(QStringLiteral("y"), 40);
    s.setValue(QStringLiteral("width"), width);
    s.setValue(QStringLiteral("height"), 420);
    s.setValue(QStringLiteral("visibility"), visibility);
    s.setValue(QStringLiteral("desktopAvailableWidth"), 1200);
    s.setValue(QStringLiteral("desktopAvailableHeight"), 760);
    return ini;
}

} // namespace

// "width" is the window's own width in the windowed rows, but the width kept in the file in the
// maximized row.
void TstQmlShellSettings::windowGeometryOnlyForTheSameDesktop_data()
{
    QTest::addColumn<int>("desktopWidth");
    QTest::addColumn<int>("savedVisibility");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("visibility");
    QTest::newRow("same desktop, windowed") << 1200 << int(QWindow::Windowed) << 520 << int(QWindow::Windowed);
    QTest::newRow("same desktop, maximized") << 1200 << int(QWindow::Maximized) << 520 << int(QWindow::Maximized);
    // 1600 differs from the saved 1200, so both the saved width of 520 and the maximized state are
    // dropped.
    QTest::newRow("another desktop") << 1600 << int(QWindow::Maximized) << 910 << int(QWindow::Windowed);
}

void TstQmlShellSettings::windowGeometryOnlyForTheSameDesktop()
{
    QFETCH(int, desktopWidth);
    QFETCH(int, savedVisibility);
    QFETCH(int, width);
    QFETCH(int, visibility);
    QTemporaryDir dir;
    const QString ini = writeWindowState(dir, 30, 520, savedVisibility);
    QmlFixture qml;
    // The desktop size comes from the test, so the result does not hang on the screen of the
    // machine it runs on.
    auto object = qml.createFromText(windowWithSaver, QUrl(QStringLiteral("qrc:/qml_ui/common/")),
                                     {{"iniFile", ini}, {"desktopWidth", desktopWidth}, {"desktopHeight", 760}});
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY2(window, qPrintable(qml.warnings().join('\n')));
    QVERIFY(window->isVisible());
    // The window system may apply the state later, through events, so the check is repeated until
    // it holds.
    QTRY_COMPARE(int(window->visibility()), visibility);
    if (window->visibility() == QWindow::Maximized) {
        // Saving a maximized window keeps the windowed geometry to come back to.
        QTest::qWait(100);
        QSettings s(ini, QSettings::IniFormat);
        // Still the 520 written at the start, not the width of the maximized window. The wait
        // above is ten times the saver's delay, so a save has had time to run.
        QCOMPARE(s.value(QStringLiteral("appWindow/width")).toInt(), width);
        QCOMPARE(s.value(QStringLiteral("appWindow/visibility")).toInt(), int(QWindow::Maximized));
    } else {
        QCOMPARE(window->width(), width);
    }
    QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
}

void TstQmlShellSettings::windowOffTheScreenIsMovedBack()
{
    QTemporaryDir dir;
    // The desktop size matches, so the position is accepted at first and only the later check can
    // move the window.
    const QString ini = writeWindowState(dir, 100000, 300, int(QWindow::Windowed));
    QmlFixture qml;
    auto object = qml.createFromText(windowWithSaver, QUrl(QStringLiteral("qrc:/qml_ui/common/")),
                                     {{"iniFile", ini}, {"desktopWidth", 1200}, {"desktopHeight", 760}});
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY2(window, qPrintable(qml.warnings().join('\n')));
    QVERIFY(window->screen());
    const QRect screen = window->screen()->geometry();
    // At least 50 pixels of the screen must remain right of the window's left edge.
    QTRY_VERIFY(window->x() < screen.x() + screen.width() - 50);
    // Centred, but at least 50 pixels in: a screen 800 wide gives (800 - 300) / 2 = 250, one 380
    // wide gives 50 instead of 40.
    QCOMPARE(window->x(), screen.x() + std::max(50, (screen.width() - 300) / 2));
    QVERIFY2(qml.warnings().isEmpty(), qPrintable(qml.warnings().join('\n')));
}

QTEST_MAIN(TstQmlShellSettings)
#include "tst_qmlshellsettings.moc"
