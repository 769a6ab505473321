#include <QCryptographicHash>
#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>
#include <memory>

#include "shellsession.h"

namespace {

// The folders whose every file must load over the real facade; a run can
// name others in VLT_QML_FOLDERS (separated by ':').
const QStringList DefaultShellFolders = {
    QStringLiteral(":/qml_ui/desktop/BaseElements"), QStringLiteral(":/qml_ui/desktop/Pages"),
    QStringLiteral(":/qml_ui/desktop/DownloadsList"), QStringLiteral(":/qml_ui/desktop/Tools"),
    QStringLiteral(":/qml_ui/desktop/Dialogs"), QStringLiteral(":/qml_ui/common")};

QStringList shellFolders()
{
    const QString named = qEnvironmentVariable("VLT_QML_FOLDERS");
    return named.isEmpty() ? DefaultShellFolders : named.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool shellHasFile(const QString& name)
{
    QDirIterator it(QStringLiteral(":/qml_ui"), {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

// main.qml is the shell's own window, not the stand-in it replaces.
bool isShellWindow(const ShellSession& session)
{
    QObject* root = session.engine() ? session.engine()->rootObjects().value(0) : nullptr;
    return root && qmlContext(root)->nameForObject(root) == QLatin1String("appWindow");
}

QString warningsText(const QStringList& warnings)
{
    return warnings.join(QLatin1Char('\n'));
}

void writeIni(const QString& path, const QVariantMap& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
}

} // namespace

// vlt's module chain in this process with its main window on an X display
// (xvfb-run): the QML shell over the real facade, engine and web module.
class TestQmlShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void startsWithoutWarnings();
    void shellFilesLoad_data();
    void shellFilesLoad();
    void windowState_data();
    void windowState();

private:
    // One session for the tests that need no data of their own.
    ShellSession& sharedSession();

    std::unique_ptr<ShellSession> m_shared;
};

void TestQmlShell::initTestCase()
{
    if (const QString reason = ShellSession::displayMissingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    ShellSession::prepareProcess();
}

void TestQmlShell::cleanupTestCase()
{
    m_shared.reset();
    ShellSession::endProcess();
}

void TestQmlShell::init()
{
    ShellSession::clearQmlWarnings();
}

ShellSession& TestQmlShell::sharedSession()
{
    if (!m_shared)
        m_shared = std::make_unique<ShellSession>();
    if (!m_shared->isRunning() && !m_shared->start())
        qWarning("the shared session did not start: %s", qPrintable(m_shared->errorText()));
    return *m_shared;
}

void TestQmlShell::startsWithoutWarnings()
{
    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QQuickWindow* window = session.window();
    QVERIFY(window->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(session.isUiReady(), 20000);
    // Two frames: the first page has replaced the waiting page.
    QTest::qWait(200);
    const QString shot = ShellSession::screenshot(window, QStringLiteral("harness-start"));
    QVERIFY2(!shot.isEmpty(), "the window could not be grabbed");
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
    if (!shellHasFile(QStringLiteral("WaitingPage.qml")))
        QSKIP("the shell's main window has not landed; its id is not checked");
    QVERIFY2(isShellWindow(session), "the main window is not `appWindow`");
}

void TestQmlShell::shellFilesLoad_data()
{
    QTest::addColumn<QString>("path");
    int rows = 0;
    for (const QString& folder : shellFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files.append(it.next());
        files.sort();
        for (const QString& file : files) {
            QTest::newRow(qPrintable(file.mid(QStringLiteral(":/qml_ui/").size()))) << file;
            ++rows;
        }
    }
    if (rows == 0)
        QTest::newRow("no files yet") << QString();
}

void TestQmlShell::shellFilesLoad()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no .qml file under %1 yet").arg(shellFolders().join(QStringLiteral(", ")))));
    QFile source(path);
    QVERIFY(source.open(QIODevice::ReadOnly));
    if (source.readAll().contains("pragma Singleton"))
        QSKIP("a singleton: its module makes it");

    ShellSession& session = sharedSession();
    QVERIFY2(session.isRunning(), qPrintable(session.errorText()));
    QQuickWindow* window = session.window();
    QObject* root = session.engine()->rootObjects().value(0);
    QVERIFY(root);
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet: the files that use `appWindow` cannot load over it");
    // In the main window's context, as the window's own loaders make them:
    // `appWindow` and the window's other ids resolve.
    QQmlComponent component(session.engine(), QUrl(QStringLiteral("qrc") + path));
    QTRY_VERIFY(!component.isLoading());
    QVERIFY2(!component.isError(), qPrintable(component.errorString()));
    QObject* object = component.beginCreate(qmlContext(root));
    QVERIFY2(object, qPrintable(component.errorString()));
    if (auto* item = qobject_cast<QQuickItem*>(object))
        item->setParentItem(window->contentItem());
    else if (object->metaObject()->indexOfProperty("parent") >= 0)
        object->setProperty("parent", QVariant::fromValue(window->contentItem()));
    component.completeCreate();
    QTest::qWait(100);
    delete object;
    QTest::qWait(10);
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

void TestQmlShell::windowState_data()
{
    QTest::addColumn<bool>("sameDesktop");
    QTest::newRow("saved maximized on this desktop") << true;
    QTest::newRow("saved on another desktop size") << false;
}

void TestQmlShell::windowState()
{
    QFETCH(bool, sameDesktop);
    if (!shellHasFile(QStringLiteral("WindowStateSaver.qml")))
        QSKIP("the window-state saver has not landed in the shell");
    if (m_shared)
        m_shared->stop();
    ShellSession session;
    const QRect desktop = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    const int otherWidth = desktop.width() + 640;
    writeIni(session.iniPath(), {{QStringLiteral("appWindow/x"), 40},
                                 {QStringLiteral("appWindow/y"), 30},
                                 {QStringLiteral("appWindow/width"), 700},
                                 {QStringLiteral("appWindow/height"), 480},
                                 {QStringLiteral("appWindow/visibility"), int(QWindow::Maximized)},
                                 {QStringLiteral("appWindow/desktopAvailableWidth"),
                                  sameDesktop ? desktop.width() : otherWidth},
                                 {QStringLiteral("appWindow/desktopAvailableHeight"), desktop.height()}});
    QVERIFY2(session.start(), qPrintable(session.errorText()));
    if (!isShellWindow(session))
        QSKIP("main.qml is not the shell's main window yet: nothing saves or restores its state");
    QQuickWindow* window = session.window();
    if (sameDesktop) {
        QTRY_COMPARE(window->visibility(), QWindow::Maximized);
    } else {
        QTest::qWait(200);
        QCOMPARE(window->visibility(), QWindow::Windowed);
        QCOMPARE(window->size(), QSize(910, 610));
    }
    ShellSession::screenshot(window, sameDesktop ? QStringLiteral("window-state-maximized")
                                                 : QStringLiteral("window-state-other-desktop"));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(warningsText(ShellSession::qmlWarnings())));
}

QTEST_APPLESS_MAIN(TestQmlShell)
#include "tst_qmlshell.moc"
