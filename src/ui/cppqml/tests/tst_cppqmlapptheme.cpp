/*
 * Runs a CppQmlApp against a fake settings portal and checks that its system theme follows the
 * portal's answers. The app reads the theme through a QtSystemThemeManager on the session bus,
 * while the fake lives on its own thread and answers "Read". The test switches the canned answer,
 * emits change signals and then looks at the app's signal, its theme and the number of calls the
 * portal received.
 */
#include <QDBusConnection>
#include <QDBusVariant>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "cppqmlapp.h"
#include "qt/misc/qtsystemthememanager.h"
#include "testdbusservice.h"
#include "testrequiredtools.h"

namespace {

QVariant portalAnswer(uint scheme)
{
    // The value is wrapped twice, a variant inside a variant, so a reader has to unwrap two layers
    // to reach the number.
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))));
}

} // namespace

// App's system theme against a fake settings portal on a private session bus.
class TstCppQmlAppTheme : public QObject
{
    Q_OBJECT
private slots:
    void followsThePortalsColorScheme();
};

void TstCppQmlAppTheme::followsThePortalsColorScheme()
{
    TEST_REQUIRE(testMissingSessionBus());
    const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
    // The reading blocks its thread, so the fake portal answers from another.
    QThread portalThread;
    portalThread.start();
    auto portal = std::make_unique<TestDBusService>(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                    QStringLiteral("/org/freedesktop/portal/desktop"));
    // Set while the portal still belongs to this thread. After the move, each access goes through
    // invokeMethod so that it runs on the portal's own thread.
    portal->setReply(settings, QStringLiteral("Read"), {portalAnswer(1)});
    portal->moveToThread(&portalThread);
    // Only an object's current thread may push it elsewhere, so the portal hands itself back
    // before its event loop quits. The guard is declared after the portal and the thread, so it
    // runs before either is destroyed.
    const auto stopThread = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            portal.get(), [&] { portal->moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        portalThread.quit();
        portalThread.wait();
    });

    auto themes = std::make_shared<QtSystemThemeManager>(QDBusConnection::sessionBus(), 1000);
    CppQmlApp::Sources sources;
    sources.systemTheme = [themes] { return themes->theme(); };
    sources.watchPortalColorScheme = true;
    CppQmlApp app(sources);
    QCOMPARE(app.systemTheme(), QtSystemTheme::Dark);

    QSignalSpy changed(&app, &CppQmlApp::systemThemeChanged);
    // The answer changes to 2 before any signal goes out, so a reading caused by a signal already
    // gets the new value.
    QMetaObject::invokeMethod(
        portal.get(),
        [&] {
            portal->setReply(settings, QStringLiteral("Read"), {portalAnswer(2)});
            // Another key changes nothing; the colour scheme does.
            portal->emitSignal(settings, QStringLiteral("SettingChanged"),
                               {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                                QVariant::fromValue(QDBusVariant(uint(0)))});
            portal->emitSignal(settings, QStringLiteral("SettingChanged"),
                               {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                QVariant::fromValue(QDBusVariant(uint(2)))});
        },
        Qt::BlockingQueuedConnection);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(app.systemTheme(), QtSystemTheme::Light);
    qsizetype reads = 0;
    QMetaObject::invokeMethod(
        portal.get(), [&] { reads = portal->calls().size(); }, Qt::BlockingQueuedConnection);
    // One reading gave Dark and one followed the color-scheme signal. A reading for accent-color
    // would have made it three.
    QCOMPARE(reads, qsizetype(2));
}

QTEST_MAIN(TstCppQmlAppTheme)
#include "tst_cppqmlapptheme.moc"
