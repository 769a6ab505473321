/*
 * Checks in live sessions that a list row draws the preview of a finished video and that a row's
 * action button brings up its panel under the pointer. The two tests run once for interface
 * version 1 and once for version 2, and every run has a loopback server and a ShellSession of its
 * own. A run writes the version, starts the session, adds downloads through it and then looks up
 * items by object name. The list of QML warnings belongs to the process, so a test clears it at
 * its start and requires it to be empty at its end.
 */
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

namespace {

// Used both to make the video and to judge the pixel on the screen, so the two cannot drift apart.
const QColor RowPreviewColour(200, 40, 160);

// A one-second video of one colour, so that its preview's colour is known.
QByteArray rowPreviewVideo(const QString& folder)
{
    const QString path = folder + QStringLiteral("/clip.mp4");
    QProcess ffmpeg;
    // rgb() holds the alpha in its top byte, 0xffc828a0 here; the mask takes it off and the
    // padding keeps six digits, which gives "color=c=0xc828a0".
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=0x%1:size=96x64:rate=10:duration=1").arg(RowPreviewColour.rgb() & 0xffffff, 6, 16, QLatin1Char('0')),
                  "-c:v", "mpeg4", "-q:v", "2", path});
    // A missing ffmpeg ends here too, as waitForFinished() returns false for a process that did
    // not start. The caller sees an empty array in each of these cases.
    if (!ffmpeg.waitForFinished(20000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lossy encoding does not give back the exact colour, so a channel may be off by up to 23: red
// passes from 177 to 223.
bool rowPreviewColourNear(QColor seen)
{
    return qAbs(seen.red() - RowPreviewColour.red()) < 24 && qAbs(seen.green() - RowPreviewColour.green()) < 24
        && qAbs(seen.blue() - RowPreviewColour.blue()) < 24;
}

// Starts a session over the interface version, its window large enough for
// the full rows: a small window turns the compact view on.
bool startRowPreviewSession(ShellSession& session, int version)
{
    // Written before start(), so the session comes up in the wanted version and needs no switch
    // later.
    ShellSession::writeIni(session.iniPath(), {{QStringLiteral("uiVersion"), version}});
    if (!session.start())
        return false;
    if (!QTest::qWaitFor([&] { return session.isUiReady(); }, 20000))
        return false;
    session.window()->resize(1300, 760);
    return true;
}

// The panel of a row's tool button, while one is made and shown.
QQuickItem* rowButtonPanelBelow(QQuickItem* item)
{
    // Null is taken, so a lookup's result can be passed straight in. A hidden item ends the search
    // of its branch, and a panel below it does not count as shown.
    if (!item || !item->isVisible())
        return nullptr;
    // The class name of a type written in QML carries a generated suffix, so only its beginning
    // can be compared.
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(QLatin1String("ButtonPanel")))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = rowButtonPanelBelow(child))
            return found;
    return nullptr;
}

} // namespace

// The list row's preview image in vlt's real module chain: a finished video
// download shows its stored preview in its row; a download without one makes
// no image item at all.
class TestQmlShellRowPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void previewShowsOnlyInRowsThatHaveOne_data();
    void previewShowsOnlyInRowsThatHaveOne();
    void buttonPanelComesWithThePointer_data();
    void buttonPanelComesWithThePointer();
};

void TestQmlShellRowPreview::initTestCase()
{
    // Asked before prepareProcess(), since the sessions need a display to show their windows.
    TEST_REQUIRE(ShellSession::displayMissingReason());
    ShellSession::prepareProcess();
}

void TestQmlShellRowPreview::cleanupTestCase()
{
    ShellSession::endProcess();
}

void TestQmlShellRowPreview::previewShowsOnlyInRowsThatHaveOne_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
}

void TestQmlShellRowPreview::previewShowsOnlyInRowsThatHaveOne()
{
    QFETCH(int, version);
    // The engine makes previews of video files with ffmpeg.
    TEST_REQUIRE(testMissingTools({QStringLiteral("ffmpeg")}));
    // Warnings left by the run before would otherwise fail the last check of this one.
    ShellSession::clearQmlWarnings();
    QTemporaryDir samples;
    const QByteArray video = rowPreviewVideo(samples.path());
    QVERIFY(!video.isEmpty());
    WwwTestServer server;
    // The web module takes a file's kind from the served type.
    server.route("/picture.mp4", [video](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, video, "\"v1\"");
        // Header names are matched without regard to case, as HTTP has it. A header is only
        // changed, not added.
        for (auto& header : response.headers)
            if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                header.second = "video/mp4";
        return response;
    });
    server.serveFile("/notes.bin", QByteArray(5000, 'n'));
    ShellSession session;
    QVERIFY2(startRowPreviewSession(session, version), qPrintable(session.errorText()));
    QQuickWindow* window = session.window();

    AbstractUiDownloadsModel* model = session.downloadsModel();
    QVERIFY(model);
    for (const char* path : {"/notes.bin", "/picture.mp4"}) {
        const qint64 request = session.buildDownload(QUrl(QString::fromLatin1(server.url(path))));
        QVERIFY2(request >= 0, path);
        // Started at once: the preview needs the file itself, and both downloads have to finish
        // below.
        session.addBuiltDownload(request, true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 15000);
    qint64 pictureId = -1;
    qint64 notesId = -1;
    // The rows are told apart by title and not by order. A title other than "picture.mp4" goes to
    // notesId, so if neither row had that title, pictureId would stay -1 and the check after the
    // loop would fail.
    for (int i = 0; i < 2; ++i) {
        const qint64 id = model->idByIndex(i);
        const QString title = session.eval(QStringLiteral("App.downloads.infos.info(%1).title").arg(id)).toString();
        (title == QLatin1String("picture.mp4") ? pictureId : notesId) = id;
    }
    QVERIFY(pictureId >= 0 && notesId >= 0);
    const auto finished = [&](qint64 id) {
        return session.eval(QStringLiteral("App.downloads.infos.info(%1).finished").arg(id)).toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(finished(pictureId) && finished(notesId), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        session.eval(QStringLiteral("App.downloads.previews.hasPreview(%1)").arg(pictureId)).toBool(), 30000);

    // The row's image comes through the previews' provider and is drawn.
    const auto rowOf = [](qint64 id) {
        return ShellSession::visibleItemNamed(QStringLiteral("downloadsListRow_%1").arg(id));
    };
    QQuickItem* image = nullptr;
    // The assignment in the condition repeats the lookup at each poll, so `image` ends up as the
    // item the last one found.
    QTRY_VERIFY2_WITH_TIMEOUT((image = ShellSession::visibleItemBelow(rowOf(pictureId),
                                                                      QStringLiteral("downloadPreviewImage"))) != nullptr,
                              qPrintable(ShellSession::qmlWarningsText()), 10000);
    // The item exists before its picture is loaded, hence a wait of its own for the status.
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 10000);
    QVERIFY(image->property("source").toUrl().toString().startsWith(QLatin1String("image://item_preview/")));
    QVERIFY(image->width() > 8 && image->height() > 8);
    const QPointF centre = image->mapToScene(QPointF(image->width() / 2, image->height() / 2));
    // A loaded image may still wait for its frame, so each poll grabs the window again.
    QTRY_VERIFY_WITH_TIMEOUT(rowPreviewColourNear(window->grabWindow().pixelColor(centre.toPoint())), 5000);
    QVERIFY(!ShellSession::screenshot(window, QStringLiteral("row-preview-v%1").arg(version)).isEmpty());

    QQuickItem* notesRow = rowOf(notesId);
    // Without this check a missing row could pass for a row without an image.
    QVERIFY(notesRow);
    QVERIFY(!ShellSession::findIn(notesRow, QStringLiteral("downloadPreviewImage")));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

void TestQmlShellRowPreview::buttonPanelComesWithThePointer_data()
{
    // The same column and versions serve both tests.
    previewShowsOnlyInRowsThatHaveOne_data();
}

// A row's action button makes its panel only while the pointer is over it,
// and the panel goes again when the pointer leaves.
void TestQmlShellRowPreview::buttonPanelComesWithThePointer()
{
    QFETCH(int, version);
    ShellSession::clearQmlWarnings();
    WwwTestServer server;
    server.serveFile("/hover.bin", QByteArray(3000, 'h'));
    ShellSession session;
    QVERIFY2(startRowPreviewSession(session, version), qPrintable(session.errorText()));
    QQuickWindow* window = session.window();
    const qint64 request = session.buildDownload(QUrl(QString::fromLatin1(server.url("/hover.bin"))));
    QVERIFY(request >= 0);
    session.addBuiltDownload(request, false);
    AbstractUiDownloadsModel* model = session.downloadsModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, 15000);
    QQuickItem* button = nullptr;
    QTRY_VERIFY((button = ShellSession::visibleItemBelow(
                     ShellSession::visibleItemNamed(QStringLiteral("downloadsListRow_%1").arg(model->idByIndex(0))),
                     QStringLiteral("downloadActionButton"))) != nullptr);
    // The pointer is first parked away from the row; the panel's absence would otherwise depend on
    // where it stood before.
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 150));
    QTRY_VERIFY(!rowButtonPanelBelow(button));

    // mouseMove() takes window coordinates, so the button's middle is mapped to the scene first.
    QTest::mouseMove(window, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    QTRY_VERIFY(rowButtonPanelBelow(button));
    QVERIFY(!ShellSession::screenshot(window, QStringLiteral("row-button-hovered-v%1").arg(version)).isEmpty());
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 150));
    QTRY_VERIFY(!rowButtonPanelBelow(button));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

// This macro makes no application object, which windows need; that is left to ShellSession.
QTEST_APPLESS_MAIN(TestQmlShellRowPreview)
#include "tst_qmlshellrowpreview.moc"
