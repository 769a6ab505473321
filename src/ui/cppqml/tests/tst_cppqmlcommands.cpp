/*
 * Follows a remote-control link from AppUrlCallProcessor through CppQmlCommands to the saved
 * passwords. The processor keeps a call until the commands take it, either in initialize() or when
 * its signal arrives; the commands then ask for the connect dialog and hold the password back. It
 * is stored once applyPendingPassword() names the same id. Further tests cover foreign links,
 * services that are gone and a few fixed interface strings.
 */
#include <QSignalSpy>
#include <QTest>

#include "appurlcallprocessor.h"
#include "cppqmlcommands.h"
#include "cppqmlhiddenstrings.h"
#include "cppqmluiconfig.h"
#include "savedpasswords.h"

namespace {

// %26 is an encoded ampersand. A plain one would end the password and start another query item, so
// this link also tests the decoding.
const QUrl kLink("vlt://remote_control?id=peer7&password=s3cr3t%26pw");
} // namespace

class TstCppQmlCommands : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void linkBeforeInitializeIsActedOn();
    void passwordIsSavedOnlyOnConnectToThatId();
    void linkWithoutPasswordStoresNothing();
    void noPendingCallEmitsNothing();
    void processorIgnoresForeignLinks_data();
    void processorIgnoresForeignLinks();
    void goneServicesDoNothing();
    void configAndHiddenStrings();

private:
    std::unique_ptr<SavedPasswords> m_saved;
};

void TstCppQmlCommands::init()
{
    // Runs before each test function, so no test sees passwords stored by an earlier one.
    m_saved = std::make_unique<SavedPasswords>();
}

void TstCppQmlCommands::linkBeforeInitializeIsActedOn()
{
    AppUrlCallProcessor processor;
    // No commands object exists yet, so the signal reaches nobody and the processor has to keep
    // the call.
    processor.process(kLink);
    CppQmlCommands commands(m_saved->table, &processor);
    QSignalSpy show(&commands, &CppQmlCommands::showConnectToRemoteAppUi);
    commands.initialize();
    QCOMPARE(show.count(), 1);
    QCOMPARE(show.at(0).at(0).toString(), QString("peer7"));
    // Taking the call clears it in the processor, so it isn't acted on twice.
    QVERIFY(!processor.hasRemoteControlCall());

    // Later links arrive by the signal.
    processor.process(QUrl("vlt://remote_control?id=peer8"));
    QCOMPARE(show.count(), 2);
    QCOMPARE(show.at(1).at(0).toString(), QString("peer8"));
}

void TstCppQmlCommands::passwordIsSavedOnlyOnConnectToThatId()
{
    AppUrlCallProcessor processor;
    CppQmlCommands commands(m_saved->table, &processor);
    commands.initialize();
    processor.process(kLink);
    // The arrival of a link alone must not save its password.
    QVERIFY(m_saved->stored().isEmpty());

    // Another id stores nothing and also doesn't discard the waiting password, since the next call
    // still finds it.
    commands.applyPendingPassword("someone-else");
    QVERIFY(m_saved->stored().isEmpty());
    commands.applyPendingPassword("peer7");
    QCOMPARE(m_saved->stored().size(), 1);
    // The stored text has the form id:password, with s3cr3t%26pw decoded to s3cr3t&pw.
    QCOMPARE(m_saved->stored(), QStringList{"peer7:s3cr3t&pw"});
    // Handed over once.
    commands.applyPendingPassword("peer7");
    QCOMPARE(m_saved->stored().size(), 1);
}

void TstCppQmlCommands::linkWithoutPasswordStoresNothing()
{
    AppUrlCallProcessor processor;
    CppQmlCommands commands(m_saved->table, &processor);
    commands.initialize();
    QSignalSpy show(&commands, &CppQmlCommands::showConnectToRemoteAppUi);
    processor.process(QUrl("vlt://remote_control?id=peer9"));
    // A password is optional: the dialog is still requested, and applying the id later simply
    // finds nothing to store.
    QCOMPARE(show.count(), 1);
    commands.applyPendingPassword("peer9");
    QVERIFY(m_saved->stored().isEmpty());
}

void TstCppQmlCommands::noPendingCallEmitsNothing()
{
    AppUrlCallProcessor processor;
    CppQmlCommands commands(m_saved->table, &processor);
    QSignalSpy show(&commands, &CppQmlCommands::showConnectToRemoteAppUi);
    commands.initialize();
    // Calls the slot by name, as if the signal had come, although the processor holds no call.
    QMetaObject::invokeMethod(&commands, "onRemoteControl");
    QCOMPARE(show.count(), 0);
}

// Each row breaks one condition and meets the others: the id is missing, the host is not
// remote_control, or the scheme is not vlt.
void TstCppQmlCommands::processorIgnoresForeignLinks_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::newRow("empty id") << QUrl("vlt://remote_control?password=x");
    QTest::newRow("other host") << QUrl("vlt://download?id=1&password=x");
    QTest::newRow("other scheme") << QUrl("https://remote_control?id=1&password=x");
}

void TstCppQmlCommands::processorIgnoresForeignLinks()
{
    QFETCH(QUrl, url);
    AppUrlCallProcessor processor;
    QSignalSpy remote(&processor, &AppUrlCallProcessor::remoteControl);
    processor.process(url);
    QCOMPARE(remote.count(), 0);
    QVERIFY(!processor.hasRemoteControlCall());
}

void TstCppQmlCommands::goneServicesDoNothing()
{
    auto* processor = new AppUrlCallProcessor;
    processor->process(kLink);
    // An empty weak pointer stands for a password table that no longer exists.
    CppQmlCommands commands(QWeakPointer<AppRcPasswordsSqlTable>(), processor);
    QSignalSpy show(&commands, &CppQmlCommands::showConnectToRemoteAppUi);
    commands.initialize();
    QCOMPARE(show.count(), 0);
    // The link stays with the processor for a client side that exists.
    QVERIFY(processor->hasRemoteControlCall());
    // The commands outlive the processor here, so the second initialize() has to notice that it is
    // gone.
    delete processor;
    commands.initialize();
    QCOMPARE(show.count(), 0);
}

void TstCppQmlCommands::configAndHiddenStrings()
{
    CppQmlUiConfig cfg;
    QCOMPARE(cfg.cdEnterUrlText(), QString("Enter URL or choose torrent file"));
    QCOMPARE(cfg.ddUrlText(), QString("Drag-and-drop URL or torrent file"));
    QVERIFY(cfg.property("cdShowOpenFileBtn").toBool());
    QCOMPARE(cfg.property("cdOpenFileDlgNameFilters").toStringList(), QStringList{"*.torrent"});
    CppQmlHiddenStrings strings;
    // The lookup gives an empty string for an unknown name as well as for an empty one.
    QCOMPARE(strings.s("anything"), QString());
    QCOMPARE(strings.s(QString()), QString());
}

// Runs on a core application without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(TstCppQmlCommands)
#include "tst_cppqmlcommands.moc"
