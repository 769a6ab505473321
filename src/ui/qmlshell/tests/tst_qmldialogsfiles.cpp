// The dialogs of files, import and export, and tags in vlt's module chain,
// in-process on an X display of its own: opened through the main window's
// functions as the menus call them, over real files and a loopback server.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "abstractuierror.h"
#include "models/abstractuidownloadsmodel.h"
#include "settings/abstractuiexportimport.h"
#include "settings/dmcoresettings.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

// Drives the shell's dialogs end to end in one process. A case evaluates a QML expression that
// opens a dialog, finds visible controls by objectName, sends them mouse and key events, then
// compares models, settings and files on disk with what it expects. One ShellSession, one loopback
// server and one temporary folder serve the whole run, so downloads and tags made by a case stay
// for later ones, and row counts are compared with a value taken inside the case. init() brings
// the session up before a case; cleanup() closes what is still open and fails the case on QML
// warnings. Helpers with a return value report failure as null, -1 or an empty string, and the
// caller has to check it.
class TestQmlDialogsFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void filesLoad_data();
    void filesLoad();
    void badImportChangesNothing_data();
    void badImportChangesNothing();
    void exportFormats_data();
    void exportFormats();
    void exportedDownloadsComeBack();
    void exportFailureShowsServiceText_data();
    void exportFailureShowsServiceText();
    void moveToMovesTheFile();
    void addAndEditTag();
    void fileIntegrity_data();
    void fileIntegrity();
    void changeUrlAndAddMirror();
    void urlListOpensTheAddFlow();
    void looks_data();
    void looks();

private:
    ShellSession& session();
    QVariant eval(const QString& expression);
    // The dialog of a place of the main window, once `call` opened it.
    QObject* openedDialog(const QString& call, const QString& place);
    // Returns the first visible item of that objectName, or null. Null also covers an item that
    // exists but is hidden, which is how the cases assert that an error label is not showing.
    static QQuickItem* shownChild(QObject* root, const QString& name);
    static void clickItem(QQuickItem* item);
    // Puts `text` into a field as a user types it, over what it held.
    static void typeInto(QQuickItem* field, const QString& text);
    // A download of the loopback server, finished; its id.
    qint64 finishedDownload(const QByteArray& name, const QByteArray& data);
    QString dmcore(DmCoreSettings::Setting setting);
    QString writeFile(const QString& name, const QByteArray& content);
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
    void closeDialogs();

    // Left to the destructor, members would go in reverse order of declaration, the server before
    // the session; cleanupTestCase() resets both by hand so that the session goes first.
    std::unique_ptr<ShellSession> m_session;
    std::unique_ptr<WwwTestServer> m_server;
    // Created with the test object and removed with its contents when that is destroyed. The cases
    // share it, so files that must not collide need different names.
    QTemporaryDir m_files;
};

void TestQmlDialogsFiles::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
    QVERIFY(m_files.isValid());
}

void TestQmlDialogsFiles::cleanupTestCase()
{
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

void TestQmlDialogsFiles::init()
{
    // Cleared before session() and not after it: warnings raised while the session starts then
    // count against the case that started it.
    ShellSession::clearQmlWarnings();
    // session() only logs a failed start, so this is where it becomes a test failure, and the case
    // body does not run.
    QVERIFY2(session().isUiReady(), qPrintable(session().errorText()));
}

void TestQmlDialogsFiles::cleanup()
{
    // Closing and the switch back to interface version 1 come before the warnings are read, with a
    // short wait between, so that warnings caused by closing or by the switch are caught too.
    closeDialogs();
    eval("uiSettingsTools.settings.uiVersion = 1");
    QTest::qWait(50);
    const QStringList warnings = ShellSession::qmlWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

// One session for every case: each case makes the downloads and tags it looks at.
ShellSession& TestQmlDialogsFiles::session()
{
    if (!m_session)
        m_session = std::make_unique<ShellSession>();
    // A session that has stopped is started again on the same object, so one case that ends it
    // does not take the following ones down.
    if (!m_session->isRunning()) {
        if (!m_session->start())
            qWarning("the session did not start: %s", qPrintable(m_session->errorText()));
        // The results of both waits are dropped because this function has to return a reference;
        // init() asserts isUiReady() afterwards.
        QTest::qWaitFor([this] { return m_session->isUiReady(); }, 20000);
        QTest::qWaitFor([this] {
            return m_session->showsDownloadsPage();
        }, 20000);
        m_session->window()->resize(1000, 700);
    }
    return *m_session;
}

QVariant TestQmlDialogsFiles::eval(const QString& expression)
{
    // Uses m_session directly and starts nothing, so session() must have run before; init() sees
    // to that for each case.
    return m_session->eval(expression);
}

// `place` is a QML expression for an object with `opened` and `dialog` properties, such as
// "importDlg". `call` is evaluated once and its result dropped; success is judged by `opened`
// turning true within 5 seconds, and null is returned otherwise.
QObject* TestQmlDialogsFiles::openedDialog(const QString& call, const QString& place)
{
    eval(call);
    if (!QTest::qWaitFor([&] { return eval(place + ".opened").toBool(); }, 5000))
        return nullptr;
    // Lets the dialog settle for a moment before its controls are looked up and clicked.
    QTest::qWait(50);
    return eval(place + ".dialog").value<QObject*>();
}

// Through the item tree and the object tree: a popup's items hang under the overlay.
QQuickItem* TestQmlDialogsFiles::shownChild(QObject* root, const QString& name)
{
    // Null is accepted, so the result of a failed lookup can be passed straight in.
    if (!root)
        return nullptr;
    auto* item = qobject_cast<QQuickItem*>(root);
    // A hidden item ends the search of its whole branch, so nothing below it is found either.
    if (item && !item->isVisible())
        return nullptr;
    // Only a QQuickItem can match; another object with the same name is passed over, though its
    // children are still searched.
    if (item && root->objectName() == name)
        return item;
    if (item)
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = shownChild(child, name))
                return found;
    for (QObject* child : root->children())
        if (QQuickItem* found = shownChild(child, name))
            return found;
    // A popup is not an item itself, and its content item need not be among its QObject children,
    // so it is followed through the property. Items are left out here because their children were
    // already searched above.
    if (QObject* content = root->property("contentItem").value<QObject*>(); content && content != root && !item)
        return shownChild(content, name);
    return nullptr;
}

// QVERIFY returns from this helper only, not from the case that called it: a null or disabled item
// is recorded as a failure, no click is sent, and the caller carries on.
void TestQmlDialogsFiles::clickItem(QQuickItem* item)
{
    QVERIFY(item);
    QVERIFY(item->isEnabled());
    // mouseClick() takes window coordinates, so the centre is mapped out of the item first: an
    // unscaled 80 by 30 item at scene position (100, 200) is clicked at (140, 215).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QTest::qWait(30);
}

// As in clickItem(), a failed QVERIFY leaves only this helper. The wait gives bindings that depend
// on the text time to update before the caller looks at them.
void TestQmlDialogsFiles::typeInto(QQuickItem* field, const QString& text)
{
    QVERIFY(ShellSession::typeInto(field, text));
    QTest::qWait(30);
}

// Serves `data` under /files/, adds the download through the session's build and add steps, and
// waits until it has finished. Returns -1 if building fails, if no row appears within 15 seconds,
// or if it does not finish within 20 more.
qint64 TestQmlDialogsFiles::finishedDownload(const QByteArray& name, const QByteArray& data)
{
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    const QByteArray path = "/files/" + name;
    m_server->serveFile(path, data);
    const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    if (request < 0)
        return -1;
    // Taken before the add, so the wait looks for exactly one more row, whatever earlier cases
    // left in the list.
    const int before = model->rowCount();
    m_session->addBuiltDownload(request, true);
    if (!QTest::qWaitFor([&] { return model->rowCount() == before + 1; }, 15000))
        return -1;
    // The new download is taken to be the one with the highest id. Row order is not relied on,
    // since the model may sort its rows in another way.
    qint64 id = -1;
    for (int i = 0; i < model->rowCount(); ++i)
        id = qMax(id, model->idByIndex(i));
    // Kept as an expression and not as a value: each poll evaluates it anew and so sees the
    // current state.
    const QString info = QStringLiteral("App.downloads.infos.info(%1)").arg(id);
    if (!QTest::qWaitFor([&] { return eval(info + ".finished").toBool(); }, 20000))
        return -1;
    return id;
}

// Reads a core setting through the facade's object properties and the meta-object system, so the
// method name and argument type are matched at run time, not by the compiler. The string stays
// empty if the call cannot be made.
QString TestQmlDialogsFiles::dmcore(DmCoreSettings::Setting setting)
{
    auto* settings = m_session->appFacade()->property("settings").value<QObject*>();
    QObject* dmcore = settings ? settings->property("dmcore").value<QObject*>() : nullptr;
    QString value;
    QMetaObject::invokeMethod(dmcore, "value", Q_RETURN_ARG(QString, value), Q_ARG(DmCoreSettings::Setting, setting));
    return value;
}

// Replaces a file of the same name. A failed open or a short write gives an empty path; otherwise
// the QFile goes out of scope on return, so the content is flushed and closed before the caller
// uses the path.
QString TestQmlDialogsFiles::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

void TestQmlDialogsFiles::closeDialogs()
{
    // cleanup() also runs after a case whose session never came up, and then there is nothing to
    // evaluate against.
    if (!m_session || !m_session->isRunning())
        return;
    // A dialog missing from this list would stay open into the next case. arg() fills both %1
    // markers with the same name, giving for example "if (importDlg.opened) importDlg.close()".
    for (const char* place : {"movingFolderDlg", "importDlg", "exportDownloadsDlg", "exportSettingsDlg",
                              "importExportFailedDlg", "editTagDlg", "changeUrlDlg", "addMirrorDlg",
                              "fileIntegrityDlg", "buildDownloadDialog", "tuneDownloadDialog"})
        eval(QStringLiteral("if (%1.opened) %1.close()").arg(QLatin1String(place)));
    QTest::qWait(100);
}

void TestQmlDialogsFiles::filesLoad_data()
{
    QTest::addColumn<QString>("file");
    // The names are file names without suffix; a row such as "ImportDialog" becomes
    // "Dialogs/ImportDialog.qml", the form in which desktopQmlFiles() lists it.
    for (const char* name : {"ImportDialog", "ExportDownloadsDialog", "ExportSettingsDialog", "ImportExportFailedDialog",
                             "MovingFolderDialog", "EditTagDialog", "TagColorDialog", "ChangeUrlDialog",
                             "AddMirrorDialog", "FileIntegrityDialog"})
        QTest::newRow(name) << QStringLiteral("Dialogs/%1.qml").arg(QLatin1String(name));
}

void TestQmlDialogsFiles::filesLoad()
{
    QFETCH(QString, file);
    // Checked first, so that a file which was renamed or left out of the resources fails by its
    // absence and not by a load error.
    QVERIFY(ShellSession::desktopQmlFiles({QStringLiteral(":/qml_ui/desktop/Dialogs")}).contains(file));
    const QString error = session().instantiateDesktopFile(file);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A file can instantiate without an error and still raise binding or type warnings, and these
    // count as a failure as well.
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// Each row pairs an import mode with content that mode must refuse. Some are broken as such,
// others are well formed but belong to another kind of import.
void TestQmlDialogsFiles::badImportChangesNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("downloads, cut-off JSON") << "importDownloads" << QByteArray("{\"version\": 2, \"downloads\": [{\"url\": ");
    QTest::newRow("downloads, a settings file") << "importDownloads" << QByteArray("{\"settings\": {\"MaxDownloads\": \"1\"}}");
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The literal is split after \x7f because the E that follows is a hex digit and would be read
    // as part of the escape.
    QTest::newRow("downloads, binary") << "importDownloads" << QByteArray("\x7f" "ELF\x02\x01\x01\x00\xff\xfe", 10);
    QTest::newRow("downloads, empty") << "importDownloads" << QByteArray();
    QTest::newRow("settings, not JSON") << "importSettings" << QByteArray("MaxDownloads=1\n");
    QTest::newRow("settings, a downloads file")
        << "importSettings" << QByteArray("{\"downloads\": [{\"url\": \"http://127.0.0.1/x\"}]}");
    QTest::newRow("URL list, binary") << "importListOfUrlsFromFile" << QByteArray("\x7f" "ELF\x02\x01\x01\x00\xff\xfe", 10);
    // The first line is a usable address and the second is not: one bad line is enough to refuse
    // the whole list.
    QTest::newRow("URL list, words") << "importListOfUrlsFromFile" << QByteArray("http://127.0.0.1/a\nnot a link\n");
    // Not an empty file but one of blank lines only, which leaves no address to add.
    QTest::newRow("URL list, empty") << "importListOfUrlsFromFile" << QByteArray("\n\n");
}

// A malformed or foreign file: the failure dialog with the service's own
// error text; downloads, settings and the add flow as they were.
void TestQmlDialogsFiles::badImportChangesNothing()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, content);
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    // The checks below read row 0, so there has to be at least one download, also when this case
    // is run alone.
    if (model->rowCount() == 0)
        QVERIFY(finishedDownload("before-import.bin", "kept") >= 0);
    const int rows = model->rowCount();
    const QString firstUrl = eval(QStringLiteral("App.downloads.infos.info(%1).resourceUrl.toString()")
                                      .arg(model->idByIndex(0))).toString();
    const QString maxDownloads = dmcore(DmCoreSettings::MaxDownloads);
    const QString folder = dmcore(DmCoreSettings::DefaultDownloadPath);
    // The row's tag becomes the file name, with each run of non-word characters turned into one
    // dash: "downloads, cut-off JSON" gives "downloads-cut-off-JSON". The rows therefore write
    // separate files.
    const QString file = writeFile(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-"),
                                   content);
    QVERIFY(!file.isEmpty());

    QString serviceText;
    auto* service = qobject_cast<AbstractUiExportImport*>(m_session->appFacade()->property("exportImport").value<QObject*>());
    QVERIFY(service);
    // Connected before the dialog opens so that the signal cannot be missed. It carries the error
    // of the downloads and settings modes; the text for URL lists comes from the facade's signal
    // below.
    const auto fromService = connect(service, &AbstractUiExportImport::importFinished, this,
                                     [&](const QString&, AbstractUiError* error) {
                                         if (error && error->hasError())
                                             serviceText = error->property("displayTextLong").toString();
                                     });
    QSignalSpy urlsFailed(m_session->appFacade(), SIGNAL(importListOfUrlsFromFileFailed(QString,QString)));

    QObject* dialog = openedDialog(QStringLiteral("openImportDialog(\"%1\")").arg(mode), "importDlg");
    QVERIFY(dialog);
    typeInto(shownChild(dialog, "fileField"), file);
    clickItem(shownChild(dialog, "okButton"));
    QTRY_VERIFY_WITH_TIMEOUT(eval("importExportFailedDlg.opened").toBool(), 10000);
    // The lambda writes to the local serviceText through a reference, so the connection must not
    // outlive this function.
    disconnect(fromService);
    // This mode reports through the facade, and the second signal argument is the error text.
    if (mode == QLatin1String("importListOfUrlsFromFile")) {
        QCOMPARE(urlsFailed.count(), 1);
        serviceText = urlsFailed.first().at(1).toString();
    }
    // Without this, an empty message in the dialog would match an empty text from the service and
    // the comparison below would prove nothing.
    QVERIFY(!serviceText.isEmpty());
    QObject* failed = eval("importExportFailedDlg.dialog").value<QObject*>();
    QCOMPARE(failed->property("message").toString(), serviceText);
    QCOMPARE(failed->property("title").toString(), QStringLiteral("Import failed"));
    // The property alone does not show that the text is displayed, so it is looked for among the
    // shown texts as well.
    QVERIFY(ShellSession::waitForText(serviceText, 2000));
    QVERIFY(!eval("importDlg.opened").toBool());

    // What follows asserts that nothing happened, so a late change is first given time to show up.
    QTest::qWait(300);
    QCOMPARE(model->rowCount(), rows);
    QCOMPARE(eval(QStringLiteral("App.downloads.infos.info(%1).resourceUrl.toString()").arg(model->idByIndex(0)))
                 .toString(),
             firstUrl);
    QCOMPARE(dmcore(DmCoreSettings::MaxDownloads), maxDownloads);
    QCOMPARE(dmcore(DmCoreSettings::DefaultDownloadPath), folder);
    // The URL list modes would otherwise lead into the add flow; it must not have begun.
    QVERIFY(!eval("createDownloadDialogOpened").toBool());
    clickItem(shownChild(failed, "okButton"));
    QTRY_VERIFY(!eval("importExportFailedDlg.opened").toBool());
}

void TestQmlDialogsFiles::exportFormats_data()
{
    // `format` is the index in the dialog's format combo, and `suffix` is the ending the proposed
    // file name must take for it.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("default") << 0 << ".json";
    QTest::newRow("list of URLs") << 1 << ".txt";
    QTest::newRow("CSV") << 2 << ".csv";
}

// "Export all downloads" writes every download's URL in the chosen format,
// under a name whose suffix follows the format.
void TestQmlDialogsFiles::exportFormats()
{
    QFETCH(int, format);
    QFETCH(QString, suffix);
    // Adds one download per format, so the list is never empty and the check of every row below
    // has something to look at.
    QVERIFY(finishedDownload("export-" + QByteArray::number(format) + ".bin", "exported") >= 0);
    // Set before the dialog opens, since the name it proposes is expected to lie in this folder.
    eval(QStringLiteral("uiSettingsTools.settings.exportImportPath = \"%1\"").arg(m_files.path()));
    QObject* dialog = openedDialog("openExportDialog(\"all\")", "exportDownloadsDlg");
    QVERIFY(dialog);
    QObject* combo = shownChild(dialog, "formatCombo");
    QVERIFY(combo);
    // A ComboBox emits activated() only when the user picks an entry, not when currentIndex is set
    // from code, so the signal is invoked by hand after it.
    combo->setProperty("currentIndex", format);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, format));
    const QString file = shownChild(dialog, "fileField")->property("text").toString();
    QCOMPARE(file, m_files.filePath("downloads" + suffix));
    // Whatever is read later must come from this export and not from a file that was already
    // there.
    QFile::remove(file);
    // The spy is in place before the click, and the file is read only once it has counted the
    // finish signal, so a half-written file is not examined.
    QSignalSpy finished(eval("App.exportImport").value<QObject*>(), SIGNAL(exportFinished_nonQml(QString,AbstractError)));
    clickItem(shownChild(dialog, "okButton"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(!eval("exportDownloadsDlg.opened").toBool());
    QVERIFY(!eval("importExportFailedDlg.opened").toBool());

    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QByteArray url = eval(QStringLiteral("App.downloads.infos.info(%1).resourceUrl.toString()")
                                        .arg(model->idByIndex(i))).toString().toUtf8();
        QVERIFY2(text.contains(format == 0 ? QByteArray(url).replace("/", "\\/") : url) || text.contains(url),
                 url + " in " + text.left(300));
    }
    // One line for each download. Trimming drops the final line break, which split() would
    // otherwise turn into one more, empty, entry.
    if (format == 1)
        QCOMPARE(text.trimmed().split('\n').size(), model->rowCount());
}

// Downloads exported, then gone from the list, come back by "Import downloads".
void TestQmlDialogsFiles::exportedDownloadsComeBack()
{
    const qint64 id = finishedDownload("come-back.bin", "back again");
    QVERIFY(id >= 0);
    const QString url = eval(QStringLiteral("App.downloads.infos.info(%1).resourceUrl.toString()").arg(id)).toString();
    const QString file = m_files.filePath("come-back.json");
    QObject* dialog = openedDialog("openExportDialog(\"all\")", "exportDownloadsDlg");
    QVERIFY(dialog);
    typeInto(shownChild(dialog, "fileField"), file);
    clickItem(shownChild(dialog, "okButton"));
    // A new QFileInfo is made on each poll, so a cached size does not hide the moment the file is
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 10000);

    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    // Counted while the download is still listed. With 3 rows the list goes to 2 on removal and
    // back to 3 on import: the file holds all the downloads, yet only the missing one is expected
    // to add a row.
    const int rows = model->rowCount();
    eval(QStringLiteral("App.downloads.mgr.removeDownloads([%1], false, false)").arg(id));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), rows - 1, 10000);

    dialog = openedDialog("openImportDialog(\"importDownloads\")", "importDlg");
    QVERIFY(dialog);
    typeInto(shownChild(dialog, "fileField"), file);
    clickItem(shownChild(dialog, "okButton"));
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), rows, 10000);
    // Looked up by address over all rows, because neither the old id nor the old position is
    // assumed to return with the import.
    QStringList urls;
    for (int i = 0; i < model->rowCount(); ++i)
        urls << eval(QStringLiteral("App.downloads.infos.info(%1).resourceUrl.toString()").arg(model->idByIndex(i)))
                    .toString();
    QVERIFY(urls.contains(url));
    QVERIFY(!eval("importExportFailedDlg.opened").toBool());
}

// The second column is the main window object that holds the dialog, needed to wait for it and to
// see that it has closed.
void TestQmlDialogsFiles::exportFailureShowsServiceText_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("place");
    QTest::newRow("downloads") << "all" << "exportDownloadsDlg";
    QTest::newRow("settings") << "settings" << "exportSettingsDlg";
}

// A file that cannot be written (its folder is a file): "Export failed" with
// the service's text; Escape on the next dialog exports nothing.
void TestQmlDialogsFiles::exportFailureShowsServiceText()
{
    QFETCH(QString, what);
    QFETCH(QString, place);
    // A regular file stands where the path needs a folder. Opening a file beneath it fails for any
    // user, root included, which removing write permission would not ensure.
    const QString notAFolder = writeFile("not-a-folder-" + what, "a file");
    QVERIFY(!notAFolder.isEmpty());
    QObject* service = eval("App.exportImport").value<QObject*>();
    // Stays connected through both dialogs of this case, so the count of 1 at the end covers the
    // failed export and shows that the cancelled one added nothing.
    QSignalSpy finished(service, SIGNAL(exportFinished_nonQml(QString,AbstractError)));
    QString serviceText;
    const auto connection = connect(qobject_cast<AbstractUiExportImport*>(service), &AbstractUiExportImport::exportFinished,
                                    this, [&](const QString&, AbstractUiError* error) {
                                        if (error && error->hasError())
                                            serviceText = error->property("displayTextLong").toString();
                                    });
    QObject* dialog = openedDialog(QStringLiteral("openExportDialog(\"%1\")").arg(what), place);
    QVERIFY(dialog);
    typeInto(shownChild(dialog, "fileField"), notAFolder + "/out.json");
    clickItem(shownChild(dialog, "okButton"));
    QTRY_VERIFY_WITH_TIMEOUT(eval("importExportFailedDlg.opened").toBool(), 10000);
    // Ends the lambda's reference to the local serviceText before the second dialog opens.
    disconnect(connection);
    QVERIFY(!serviceText.isEmpty());
    QObject* failed = eval("importExportFailedDlg.dialog").value<QObject*>();
    QCOMPARE(failed->property("title").toString(), QStringLiteral("Export failed"));
    QCOMPARE(failed->property("message").toString(), serviceText);
    QTest::keyClick(m_session->window(), Qt::Key_Escape);
    QTRY_VERIFY(!eval("importExportFailedDlg.opened").toBool());

    dialog = openedDialog(QStringLiteral("openExportDialog(\"%1\")").arg(what), place);
    QVERIFY(dialog);
    QTest::keyClick(m_session->window(), Qt::Key_Escape);
    QTRY_VERIFY(!eval(place + ".opened").toBool());
    // Gives an export wrongly started by the cancelled dialog time to report before the count is
    // compared.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 1);
}

// "Move to...": a relative folder is refused in the dialog; an absolute one
// gets the download's file, which leaves the old folder.
void TestQmlDialogsFiles::moveToMovesTheFile()
{
    const QByteArray data = "the file that moves";
    const qint64 id = finishedDownload("moving.bin", data);
    QVERIFY(id >= 0);
    const QString info = QStringLiteral("App.downloads.infos.info(%1)").arg(id);
    const QString oldFolder = eval(info + ".destinationPath").toString();
    // The path of the file within the download's folder, so the same value locates it both before
    // and after the move.
    const QString name = eval(info + ".fileInfo(0).path").toString();
    QVERIFY(QFileInfo::exists(oldFolder + "/" + name));
    // Only a path so far: the folder is not created here, so the move has to cope with a target
    // that does not exist yet.
    const QString newFolder = m_files.filePath("moved-here");

    // As the user opens it: the download current, the toolbar's "Move to..." button.
    eval("uiSettingsTools.settings.uiVersion = 1");
    eval(QStringLiteral("App.downloads.model.currentDownloadId = %1").arg(id));
    // Assigned inside the polled condition, so the button is looked up again on each try until it
    // exists and is enabled. It is enabled only after the current download has been set.
    QQuickItem* moveButton = nullptr;
    QTRY_VERIFY((moveButton = qobject_cast<QQuickItem*>(ShellSession::findObject("moveButton"))) && moveButton->isEnabled());
    clickItem(moveButton);
    QTRY_VERIFY(eval("movingFolderDlg.opened").toBool());
    QObject* dialog = eval("movingFolderDlg.dialog").value<QObject*>();
    QVERIFY(dialog);
    // Ids pass through QML as JavaScript numbers, so the expected list holds a double and not a
    // qint64.
    QCOMPARE(dialog->property("ids").toList(), QVariantList({double(id)}));
    QCOMPARE(dialog->property("folder").toString(), oldFolder);
    QQuickItem* field = shownChild(dialog, "folderField");
    typeInto(field, "relative/folder");
    QCOMPARE(dialog->property("folder").toString(), QStringLiteral("relative/folder"));
    clickItem(shownChild(dialog, "okButton"));
    QTRY_VERIFY(shownChild(dialog, "folderError"));
    QVERIFY(eval("movingFolderDlg.opened").toBool());
    // The refused folder must not start a move, so time is allowed for one before the destination
    // is checked.
    QTest::qWait(200);
    QCOMPARE(eval(info + ".destinationPath").toString(), oldFolder);

    typeInto(field, newFolder);
    // Asked without a retry: the error has to be gone as soon as the text has been replaced.
    QVERIFY(!shownChild(dialog, "folderError"));
    clickItem(shownChild(dialog, "okButton"));
    QTRY_VERIFY(!eval("movingFolderDlg.opened").toBool());
    // The new destination, the file at its new place and its absence from the old one are awaited
    // one by one, since they need not come about at the same moment.
    QTRY_COMPARE_WITH_TIMEOUT(eval(info + ".destinationPath").toString(), newFolder, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(newFolder + "/" + name), 15000);
    QTRY_VERIFY(!QFileInfo::exists(oldFolder + "/" + name));
    QFile moved(newFolder + "/" + name);
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), data);
}

// "Add tag" with extensions and a folder; "Edit" renames and recolours it
// through the colour dialog; a name another tag has is refused.
void TestQmlDialogsFiles::addAndEditTag()
{
    QObject* tags = eval("App.downloads.tags").value<QObject*>();
    QVERIFY(tags);
    // Supplies the id of the new tag, which the rest of the case builds its expressions on.
    QSignalSpy added(tags, SIGNAL(tagAdded(int)));
    QObject* dialog = openedDialog("addTag()", "editTagDlg");
    QVERIFY(dialog);
    // The name is still empty, and a tag without one cannot be confirmed.
    QVERIFY(!shownChild(dialog, "okButton")->isEnabled());
    typeInto(shownChild(dialog, "nameField"), "Films");
    // Deliberately untidy: a leading dot, capitals, a "*." pattern, three kinds of separator and a
    // repeated mkv. It must come down to mp4, mkv and avi, each once.
    typeInto(shownChild(dialog, "extensionsField"), ".MP4, mkv;*.avi mkv");
    const QString folder = m_files.filePath("films");
    typeInto(shownChild(dialog, "folderField"), folder);
    clickItem(shownChild(dialog, "okButton"));
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
    const int id = added.first().first().toInt();
    const QString tag = QStringLiteral("App.downloads.tags.tag(%1)").arg(id);
    QCOMPARE(eval(tag + ".name").toString(), QStringLiteral("Films"));
    // Sorted on both sides, because the order in which the tag keeps its extensions is not part of
    // the expectation.
    QTRY_COMPARE(sorted(eval(tag + ".defaultExtensions").toStringList()), QStringList({"avi", "mkv", "mp4"}));
    QTRY_COMPARE(eval(tag + ".defaultDownloadFolder").toString(), folder);

    dialog = openedDialog(QStringLiteral("editTag(%1)").arg(id), "editTagDlg");
    QVERIFY(dialog);
    QCOMPARE(shownChild(dialog, "nameField")->property("text").toString(), QStringLiteral("Films"));
    QCOMPARE(sorted(shownChild(dialog, "extensionsField")->property("text").toString().split(", ")),
             QStringList({"avi", "mkv", "mp4"}));
    // The name of a built-in tag is taken.
    const QString builtIn = eval("App.downloads.tags.tag(App.downloads.tags.allTagsIds().filter(i => i < 0)[0]).name")
                                .toString();
    QVERIFY(!builtIn.isEmpty());
    // Typed in lower case to show that a name counts as taken without regard to letter case.
    // Built-in tags are those with a negative id.
    typeInto(shownChild(dialog, "nameField"), builtIn.toLower());
    QTRY_VERIFY(shownChild(dialog, "tagError"));
    QVERIFY(!shownChild(dialog, "okButton")->isEnabled());
    typeInto(shownChild(dialog, "nameField"), "Movies");

    clickItem(shownChild(dialog, "colorButton"));
    // The colour dialog is a child object of the edit dialog and not a place of the main window,
    // so openedDialog() cannot fetch it.
    QObject* colors = dialog->findChild<QObject*>("TagColorDialog");
    QVERIFY(colors);
    QTRY_VERIFY(colors->property("opened").toBool());
    QTest::qWait(100);
    ShellSession::screenshot(m_session->window(), "dialogs-files-TagColorDialog");
    const QString picked = QStringLiteral("#541CC6");
    // Tries "tagColor0" to "tagColor23" and stops at the first swatch of the wanted colour. If
    // none has it, the null pointer makes clickItem() record the failure.
    QQuickItem* swatch = nullptr;
    for (int i = 0; i < 24 && !swatch; ++i) {
        QQuickItem* s = shownChild(colors, "tagColor" + QString::number(i));
        if (s && s->property("color").value<QColor>() == QColor(picked))
            swatch = s;
    }
    clickItem(swatch);
    clickItem(shownChild(colors, "okButton"));
    QTRY_VERIFY(!colors->property("opened").toBool());
    // The first OK closed only the colour dialog; the tag is compared after the edit dialog has
    // been confirmed too.
    clickItem(shownChild(dialog, "okButton"));
    QTRY_VERIFY(!eval("editTagDlg.opened").toBool());
    QTRY_COMPARE(eval(tag + ".name").toString(), QStringLiteral("Movies"));
    QCOMPARE(eval(tag + ".color").value<QColor>(), QColor(picked));
    // The extensions were not touched in the second round, so editing the name and colour must
    // leave them as they were.
    QCOMPARE(sorted(eval(tag + ".defaultExtensions").toStringList()), QStringList({"avi", "mkv", "mp4"}));
}

// `algorithm` is the index in the dialog's combo and `hash` the matching Qt enumerator. The two
// are numbered independently, so each row has to pair them.
void TestQmlDialogsFiles::fileIntegrity_data()
{
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<int>("hash");
    QTest::newRow("MD5") << 0 << int(QCryptographicHash::Md5);
    QTest::newRow("SHA-1") << 1 << int(QCryptographicHash::Sha1);
    QTest::newRow("SHA-256") << 2 << int(QCryptographicHash::Sha256);
    QTest::newRow("SHA-512") << 3 << int(QCryptographicHash::Sha512);
}

// The digest of the downloaded file, as the file on disk has it; a pasted
// digest is compared with it.
void TestQmlDialogsFiles::fileIntegrity()
{
    QFETCH(int, algorithm);
    QFETCH(int, hash);
    // 204800 bytes, left uninitialized because the loop writes each of them. With algorithm 2 the
    // bytes begin 2, 9, 16 and wrap at 251, so byte 36 is (252 + 2) % 251 = 3. Each row thereby
    // gets data and a digest of its own.
    QByteArray data(200 * 1024, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 7 + algorithm) % 251);
    const qint64 id = finishedDownload("hashed-" + QByteArray::number(algorithm) + ".bin", data);
    QVERIFY(id >= 0);
    const QString info = QStringLiteral("App.downloads.infos.info(%1)").arg(id);
    // The expected digest is taken from the file on disk, since that is what the dialog reads, and
    // not from the data handed to the server.
    QFile onDisk(eval(info + ".destinationPath").toString() + "/" + eval(info + ".fileInfo(0).path").toString());
    QVERIFY(onDisk.open(QIODevice::ReadOnly));
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(onDisk.readAll(), QCryptographicHash::Algorithm(hash)).toHex());

    QObject* dialog = openedDialog(QStringLiteral("checkFileIntegrity(%1, 0)").arg(id), "fileIntegrityDlg");
    QVERIFY(dialog);
    // Opening calculates with the combo's algorithm; its button waits for that.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->property("calculating"), QVariant(false), 10000);
    QObject* combo = shownChild(dialog, "algorithmCombo");
    combo->setProperty("currentIndex", algorithm);
    clickItem(shownChild(dialog, "calculateButton"));
    // The field may still hold the digest calculated on opening, so the wait is for the expected
    // value and not merely for some text.
    QTRY_COMPARE_WITH_TIMEOUT(shownChild(dialog, "hashField")->property("text").toString(), expected, 10000);
    QVERIFY(!shownChild(dialog, "hashError"));

    // The digest is shown in lower case; pasting it in capitals must still count as a match.
    typeInto(shownChild(dialog, "expectedField"), expected.toUpper());
    QTRY_COMPARE(shownChild(dialog, "compareResult")->property("text").toString(), QStringLiteral("The hashes match."));
    // Changes one digit and keeps the length: a leading 0 becomes 1, anything else becomes 0, so
    // "9ab" turns into "0ab" and the result always differs.
    typeInto(shownChild(dialog, "expectedField"), QString(expected).replace(0, 1, expected.at(0) == '0' ? "1" : "0"));
    QTRY_COMPARE(shownChild(dialog, "compareResult")->property("text").toString(),
                 QStringLiteral("The hashes do not match."));
    clickItem(shownChild(dialog, "cancelButton"));
    QTRY_VERIFY(!eval("fileIntegrityDlg.opened").toBool());
}

// "Change download URL" gives the download a new address; an invalid one is
// refused; "Add mirror" leaves the address as it was.
void TestQmlDialogsFiles::changeUrlAndAddMirror()
{
    const qint64 id = finishedDownload("old-address.bin", "addressed");
    QVERIFY(id >= 0);
    const QString info = QStringLiteral("App.downloads.infos.info(%1)").arg(id);
    const QString oldUrl = eval(info + ".resourceUrl.toString()").toString();
    // Nothing is served at this address. The download has already finished, and only its stored
    // URL is compared.
    const QString newUrl = QString::fromLatin1(m_server->url("/files/new-address.bin"));

    QObject* dialog = openedDialog(QStringLiteral("changeDownloadUrl(%1)").arg(id), "changeUrlDlg");
    QVERIFY(dialog);
    QCOMPARE(shownChild(dialog, "urlField")->property("text").toString(), oldUrl);
    // Invalid twice over: a space in the host and a port above 65535.
    typeInto(shownChild(dialog, "urlField"), "http://exa mple.com:99999/");
    QTRY_VERIFY(shownChild(dialog, "urlError"));
    QVERIFY(!shownChild(dialog, "okButton")->isEnabled());
    // No separate check that OK is enabled again: clickItem() verifies it before it clicks.
    typeInto(shownChild(dialog, "urlField"), newUrl);
    clickItem(shownChild(dialog, "okButton"));
    QTRY_VERIFY(!eval("changeUrlDlg.opened").toBool());
    QTRY_COMPARE(eval(info + ".resourceUrl.toString()").toString(), newUrl);

    dialog = openedDialog(QStringLiteral("addMirror(%1)").arg(id), "addMirrorDlg");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Add mirror"));
    // Unlike the dialog for changing the address, this one starts out empty.
    QCOMPARE(shownChild(dialog, "urlField")->property("text").toString(), QString());
    typeInto(shownChild(dialog, "urlField"), QString::fromLatin1(m_server->url("/files/mirror.bin")));
    clickItem(shownChild(dialog, "okButton"));
    QTRY_VERIFY(!eval("addMirrorDlg.opened").toBool());
    // The address is expected to stay, so a late change gets time to appear before the comparison.
    QTest::qWait(200);
    QCOMPARE(eval(info + ".resourceUrl.toString()").toString(), newUrl);
}

// "Paste urls from file" hands the file's URL to the add flow.
void TestQmlDialogsFiles::urlListOpensTheAddFlow()
{
    m_server->serveFile("/files/listed-1.bin", "one");
    // The one address is surrounded by blank lines, leading spaces and a CRLF ending, all of which
    // the import has to ignore.
    const QString file = writeFile("one-url.txt", "\n  " + m_server->url("/files/listed-1.bin") + "\r\n\n");
    QObject* dialog = openedDialog("openImportDialog(\"importListOfUrlsFromFile\")", "importDlg");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Paste urls from file"));
    typeInto(shownChild(dialog, "fileField"), file);
    clickItem(shownChild(dialog, "okButton"));
    // The address is looked up on the server before this dialog opens, hence the longer limit.
    QTRY_VERIFY_WITH_TIMEOUT(eval("tuneDownloadDialog.opened").toBool(), 20000);
    QVERIFY(!eval("importExportFailedDlg.opened").toBool());
    QObject* tune = eval("tuneDownloadDialog.dialog").value<QObject*>();
    QVERIFY(ShellSession::waitForText("listed-1.bin", 5000));
    // Cancelled, so the listed file is not added to the downloads that later cases see; the whole
    // add flow must then be closed.
    clickItem(shownChild(tune, "cancelButton"));
    QTRY_VERIFY(!eval("createDownloadDialogOpened").toBool());
}

void TestQmlDialogsFiles::looks_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("theme");
    QTest::newRow("v1-light") << 1 << "light";
    QTest::newRow("v2-dark") << 2 << "dark";
}

// Screenshots of the dialogs as the user meets them, to be looked at.
void TestQmlDialogsFiles::looks()
{
    QFETCH(int, version);
    QFETCH(QString, theme);
    QVERIFY(m_session->setLook(version, theme));
    QTest::qWait(300);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    // Two of the calls below need the id of a download, also when this case is run alone.
    if (model->rowCount() == 0)
        QVERIFY(finishedDownload("looks.bin", "looked at") >= 0);
    const QByteArray id = QByteArray::number(model->idByIndex(0));
    // Named variables and not temporaries: the table below keeps bare pointers into these arrays,
    // which have to stay alive until the loop has ended.
    const QByteArray moveCall = "moveDownloads([" + id + "])";
    const QByteArray hashCall = "checkFileIntegrity(" + id + ", 0)";
    // Each entry gives the expression that opens a dialog, the place to wait for and close, and
    // the name used for the picture and in failure messages.
    const struct
    {
        const char* call;
        const char* place;
        const char* name;
    } shots[] = {
        {moveCall.constData(), "movingFolderDlg", "MovingFolderDialog"},
        {hashCall.constData(), "fileIntegrityDlg", "FileIntegrityDialog"},
        {"openExportDialog(\"all\")", "exportDownloadsDlg", "ExportDownloadsDialog"},
        {"openImportDialog(\"importDownloads\")", "importDlg", "ImportDialog"},
        {"addTag()", "editTagDlg", "EditTagDialog"},
        {"importExportFailed(\"Import failed\", \"The file is not an export of downloads.\")", "importExportFailedDlg",
         "ImportExportFailedDialog"},
    };
    for (const auto& shot : shots) {
        QObject* dialog = openedDialog(QLatin1String(shot.call), QLatin1String(shot.place));
        QVERIFY2(dialog, shot.name);
        // Two dialogs are brought into a more telling state before their picture: the export with
        // CSV chosen, the integrity check with a digest and a value to compare it with.
        if (QLatin1String(shot.name) == QLatin1String("ExportDownloadsDialog")) {
            QObject* combo = shownChild(dialog, "formatCombo");
            combo->setProperty("currentIndex", 2);
            QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 2));
        } else if (QLatin1String(shot.name) == QLatin1String("FileIntegrityDialog")) {
            // Opening calculates already; the button is disabled until that ends.
            QTRY_VERIFY_WITH_TIMEOUT(shownChild(dialog, "calculateButton")->isEnabled(), 10000);
            clickItem(shownChild(dialog, "calculateButton"));
            // Both conditions are needed: the field can be filled from the calculation on opening
            // while the new one is still running.
            QTRY_VERIFY_WITH_TIMEOUT(!shownChild(dialog, "hashField")->property("text").toString().isEmpty()
                                         && !dialog->property("calculating").toBool(),
                                     10000);
            // Far shorter than any of the digests, so it cannot match.
            typeInto(shownChild(dialog, "expectedField"), "0123");
        }
        QTest::qWait(200);
        // The name carries dialog and look, as in "dialogs-files-ImportDialog-v2-dark", so the
        // rows do not overwrite each other. An empty result means that no picture was made.
        QVERIFY(!ShellSession::screenshot(m_session->window(), "dialogs-files-" + QLatin1String(shot.name) + "-" + tag)
                     .isEmpty());
        // Each dialog is closed and gone before the next one opens, so that the pictures show one
        // at a time.
        eval(QLatin1String(shot.place) + QLatin1String(".close()"));
        QTRY_VERIFY(!eval(QLatin1String(shot.place) + QLatin1String(".opened")).toBool());
    }
    // cleanup() restores only the interface version, so the theme is put back here.
    eval("uiSettingsTools.settings.theme = \"system\"");
}

// This macro creates no application object; the test relies on ShellSession to provide one before
// windows and events are used.
QTEST_APPLESS_MAIN(TestQmlDialogsFiles)

#include "tst_qmldialogsfiles.moc"
