// The list's context menu and the filters bar acting on tags, in vlt's QML
// shell over the real facade and a loopback server.
#include <QColor>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

QVariant ctxMenuEval(ShellSession& session, const QString& expression)
{
    return session.eval(expression);
}

// A custom tag made the way the edit-tag dialog makes it; 0 on failure.
int ctxMenuAddTag(ShellSession& session, const QString& name)
{
    QObject* tags = session.facadeDownloads()->property("tags").value<QObject*>();
    if (!tags)
        return 0;
    QSignalSpy nextId(tags, SIGNAL(nextTagId(int)));
    QMetaObject::invokeMethod(tags, "acquireNextTagId");
    if (!nextId.wait(5000) && nextId.isEmpty())
        return 0;
    const int id = nextId.first().first().toInt();
    QMetaObject::invokeMethod(tags, "addTag", Q_ARG(int, id), Q_ARG(QString, name), Q_ARG(QColor, QColor(Qt::blue)));
    return QTest::qWaitFor([&] { return ctxMenuEval(session, QStringLiteral("!!App.downloads.tags.tag(%1)").arg(id)).toBool(); }, 5000)
               ? id : 0;
}

bool ctxMenuHasTag(ShellSession& session, qint64 downloadId, int tagId)
{
    return ctxMenuEval(session, QStringLiteral("App.downloads.tags.downloadTags(%1).indexOf(%2) >= 0").arg(downloadId).arg(tagId))
        .toBool();
}

// The entry of the "Add tag" submenu for the tag, or null.
QObject* ctxMenuTagEntry(QObject* menu, int tagId)
{
    QObject* tagsMenu = menu->property("tagsMenu").value<QObject*>();
    if (!tagsMenu)
        return nullptr;
    const int count = tagsMenu->property("count").toInt();
    for (int k = 0; k < count; ++k) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(tagsMenu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, k));
        if (entry && entry->objectName() == QStringLiteral("tagEntry%1").arg(tagId))
            return entry;
    }
    return nullptr;
}

}  // namespace

class TestQmlShellContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void tagsCheckedOnAllTheMenusDownloads();
    void filtersBarRemovalResetsTheTagFilter();
    void autoRetryAllowedForTheErrorKind();

private:
    // Made once the process has its application object.
    std::unique_ptr<WwwTestServer> m_server;
    std::unique_ptr<ShellSession> m_session;
    QList<qint64> m_ids;
};

void TestQmlShellContextMenu::initTestCase()
{
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
    m_server = std::make_unique<WwwTestServer>();
    m_session = std::make_unique<ShellSession>();
    QVERIFY2(m_session->start(), qPrintable(m_session->errorText()));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isUiReady(), 30000);
    AbstractUiDownloadsModel* model = m_session->downloadsModel();
    QVERIFY(model);
    for (int i = 0; i < 2; ++i) {
        const QByteArray path = "/tagged-" + QByteArray::number(i) + ".bin";
        m_server->serveFile(path, QByteArray(1500 + i, 't'));
        const qint64 request = m_session->buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
        QVERIFY(request >= 0);
        m_session->addBuiltDownload(request, true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 15000);
    m_ids = {model->idByIndex(0), model->idByIndex(1)};
}

void TestQmlShellContextMenu::cleanupTestCase()
{
    m_session.reset();
    m_server.reset();
    ShellSession::endProcess();
}

void TestQmlShellContextMenu::init()
{
    ShellSession::clearQmlWarnings();
}

// A tag only one of two downloads carries shows unchecked; checking it tags
// both, unchecking takes it off both, and another tag is left alone.
void TestQmlShellContextMenu::tagsCheckedOnAllTheMenusDownloads()
{
    ShellSession& s = *m_session;
    const int work = ctxMenuAddTag(s, QStringLiteral("Work"));
    const int home = ctxMenuAddTag(s, QStringLiteral("<b>Home</b>"));
    QVERIFY(work > 0 && home > 0);
    QMetaObject::invokeMethod(s.facadeDownloads()->property("tags").value<QObject*>(), "changeDownloadsTag",
                              Q_ARG(QList<double>, {double(m_ids[0])}), Q_ARG(int, work), Q_ARG(bool, true));
    QTRY_VERIFY(ctxMenuHasTag(s, m_ids[0], work));

    const QVariantList both{m_ids[0], m_ids[1]};
    for (const bool check : {true, false}) {
        std::unique_ptr<QObject> menu = m_session->makeContextMenu(both);
        QVERIFY(menu);
        QObject* tagsMenu = menu->property("tagsMenu").value<QObject*>();
        QVERIFY(tagsMenu && tagsMenu->property("enabled").toBool());
        QObject* entry = ctxMenuTagEntry(menu.get(), work);
        QVERIFY2(entry, "no entry for the tag");
        QVERIFY(ctxMenuTagEntry(menu.get(), home));
        QCOMPARE(entry->property("text").toString(), QStringLiteral("Work"));
        QCOMPARE(entry->property("checked").toBool(), !check);
        // A click on a checkable item flips it, then triggers.
        entry->setProperty("checked", check);
        QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
        for (const qint64 id : m_ids)
            QTRY_COMPARE(ctxMenuHasTag(s, id, work), check);
        for (const qint64 id : m_ids)
            QVERIFY(!ctxMenuHasTag(s, id, home));
    }
    // The menu of one download reads that download's tags alone.
    QMetaObject::invokeMethod(s.facadeDownloads()->property("tags").value<QObject*>(), "changeDownloadsTag",
                              Q_ARG(QList<double>, {double(m_ids[1])}), Q_ARG(int, home), Q_ARG(bool, true));
    QTRY_VERIFY(ctxMenuHasTag(s, m_ids[1], home));
    std::unique_ptr<QObject> single = m_session->makeContextMenu({m_ids[1]});
    QVERIFY(single);
    QVERIFY(ctxMenuTagEntry(single.get(), home)->property("checked").toBool());
    QVERIFY(!ctxMenuTagEntry(single.get(), work)->property("checked").toBool());
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// "Remove" on a tag of the filters bar asks first; OK removes the tag and
// leaves the list unfiltered instead of filtered by a tag that is gone.
void TestQmlShellContextMenu::filtersBarRemovalResetsTheTagFilter()
{
    ShellSession& s = *m_session;
    // The bar of tags is the first version's.
    ctxMenuEval(s, QStringLiteral("uiSettingsTools.settings.uiVersion = 1"));
    QTRY_COMPARE(ctxMenuEval(s, QStringLiteral("uiver")).toInt(), 1);
    const int tag = ctxMenuAddTag(s, QStringLiteral("Doomed"));
    QVERIFY(tag > 0);
    QMetaObject::invokeMethod(s.facadeDownloads()->property("tags").value<QObject*>(), "changeDownloadsTag",
                              Q_ARG(QList<double>, {double(m_ids[0])}), Q_ARG(int, tag), Q_ARG(bool, true));
    ctxMenuEval(s, QStringLiteral("App.downloads.model.tagIdFilter = %1").arg(tag));
    QCOMPARE(s.downloadsModel()->tagIdFilter(), tag);

    QObject* button = nullptr;
    QTest::qWait(500);
    ShellSession::screenshot(s.window(), QStringLiteral("contextmenu-filters-bar"));
    // The bar's tag buttons come from a repeater: found through the items.
    QTRY_VERIFY((button = ShellSession::findIn(ShellSession::findObject(QStringLiteral("filtersBar")),
                                               QStringLiteral("tagFilter%1").arg(tag)))
                && ShellSession::isShown(button));
    QVERIFY(QMetaObject::invokeMethod(button, "rightClicked"));
    QObject* remove = nullptr;
    QTRY_VERIFY((remove = ShellSession::findObject(QStringLiteral("removeTagEntry"))));
    QTest::qWait(300);
    QVERIFY(ShellSession::click(remove));
    QObject* dialog = nullptr;
    QTRY_VERIFY((dialog = ShellSession::findObject(QStringLiteral("RemoveTagDialog"), false))
                && dialog->property("opened").toBool());
    QTest::qWait(300);
    ShellSession::screenshot(s.window(), QStringLiteral("contextmenu-remove-tag"));
    // Nothing happens before the answer.
    QCOMPARE(s.downloadsModel()->tagIdFilter(), tag);
    QObject* ok = ShellSession::findIn(dialog, QStringLiteral("okButton"));
    QVERIFY(ok);
    QVERIFY(ShellSession::click(ok));
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QTRY_COMPARE(s.downloadsModel()->tagIdFilter(), 0);
    QTRY_VERIFY(!ctxMenuEval(s, QStringLiteral("App.downloads.tags.allTagsIds().indexOf(%1) >= 0").arg(tag)).toBool());
    QVERIFY(!ctxMenuHasTag(s, m_ids[0], tag));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// A download that failed offers the user's permission for its kind of error;
// allowing it stores the permission and starts the download again.
void TestQmlShellContextMenu::autoRetryAllowedForTheErrorKind()
{
    ShellSession& s = *m_session;
    const QString entryText = QStringLiteral("Enable auto retry for this kind of errors");
    std::unique_ptr<QObject> finishedMenu = m_session->makeContextMenu({m_ids[0]});
    QVERIFY(finishedMenu);
    QVERIFY(!ShellSession::presentMenuEntries(finishedMenu.get()).contains(entryText));
    finishedMenu.reset();

    const QByteArray path = "/refused.bin";
    // Its query's answer marked no-store: the start asks the server again and meets the 404 below.
    m_server->route(path, [data = QByteArray(3000, 'r')](const WwwTestServer::Request& r) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(r, data, "\"v1\"");
        response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
        return response;
    });
    const qint64 request = s.buildDownload(QUrl(QString::fromLatin1(m_server->url(path))));
    QVERIFY(request >= 0);
    int refusals = 0;
    m_server->route(path, [&refusals](const WwwTestServer::Request&) {
        ++refusals;
        WwwTestServer::Response response;
        response.status = 404;
        response.body = "no";
        return response;
    });
    s.addBuiltDownload(request, true);
    AbstractUiDownloadsModel* model = s.downloadsModel();
    QTRY_COMPARE(model->rowCount(), 3);
    qint64 id = -1;
    for (int k = 0; k < model->rowCount(); ++k)
        if (!m_ids.contains(model->idByIndex(k)))
            id = model->idByIndex(k);
    QTRY_VERIFY_WITH_TIMEOUT(ctxMenuEval(s, QStringLiteral("App.downloads.infos.info(%1).error.hasError").arg(id)).toBool(), 20000);
    QTRY_VERIFY(!ctxMenuEval(s, QStringLiteral("App.downloads.infos.info(%1).running").arg(id)).toBool());
    const QString allowed = QStringLiteral("App.downloads.autoRetryMgr.isErrorAutoRetryAllowedByUser(App.downloads.infos.info(%1).error)").arg(id);
    QVERIFY(!ctxMenuEval(s, allowed).toBool());

    const QString idleWithError =
        QStringLiteral("App.downloads.infos.info(%1).error.hasError && !App.downloads.infos.info(%1).running").arg(id);
    for (const bool allow : {true, false}) {
        // A retry clears the error while it runs, and the entry reads it.
        QTRY_VERIFY_WITH_TIMEOUT(ctxMenuEval(s, idleWithError).toBool(), 20000);
        std::unique_ptr<QObject> menu = m_session->makeContextMenu({id});
        QVERIFY(menu);
        const QMap<QString, QObject*> present = ShellSession::presentMenuEntries(menu.get());
        QVERIFY(!present.contains(QStringLiteral("Choose files...")));
        QObject* entry = present.value(entryText);
        QVERIFY2(entry, "no auto-retry entry for a failed download");
        QVERIFY(entry->property("enabled").toBool());
        QCOMPARE(entry->property("checked").toBool(), !allow);
        const int before = refusals;
        entry->setProperty("checked", allow);
        QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
        QTRY_COMPARE(ctxMenuEval(s, allowed).toBool(), allow);
        // Allowed: started at once, then retried by itself a second later; the
        // next retry waits four seconds, time enough for the second menu.
        if (allow)
            QTRY_VERIFY_WITH_TIMEOUT(refusals >= before + 2, 15000);
    }
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

QTEST_APPLESS_MAIN(TestQmlShellContextMenu)
#include "tst_qmlshellcontextmenu.moc"
