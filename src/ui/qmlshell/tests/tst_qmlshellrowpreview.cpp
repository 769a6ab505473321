#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include "models/abstractuidownloadsmodel.h"
#include "shellsession.h"
#include "wwwtestserver.h"

namespace {

const QColor RowPreviewColour(200, 40, 160);

// A one-second video of one colour, so that its preview's colour is known.
QByteArray rowPreviewVideo(const QString& folder)
{
    const QString path = folder + QStringLiteral("/clip.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=0x%1:size=96x64:rate=10:duration=1").arg(RowPreviewColour.rgb() & 0xffffff, 6, 16, QLatin1Char('0')),
                  "-c:v", "mpeg4", "-q:v", "2", path});
    if (!ffmpeg.waitForFinished(20000) || ffmpeg.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool rowPreviewColourNear(QColor seen)
{
    return qAbs(seen.red() - RowPreviewColour.red()) < 24 && qAbs(seen.green() - RowPreviewColour.green()) < 24
        && qAbs(seen.blue() - RowPreviewColour.blue()) < 24;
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
};

void TestQmlShellRowPreview::initTestCase()
{
    if (const QString reason = ShellSession::displayMissingReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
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
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        QSKIP("ffmpeg is not installed");
    ShellSession::clearQmlWarnings();
    QTemporaryDir samples;
    const QByteArray video = rowPreviewVideo(samples.path());
    QVERIFY(!video.isEmpty());
    WwwTestServer server;
    // The web module takes a file's kind from the served type.
    server.route("/picture.mp4", [video](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, video, "\"v1\"");
        for (auto& header : response.headers)
            if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                header.second = "video/mp4";
        return response;
    });
    server.serveFile("/notes.bin", QByteArray(5000, 'n'));
    ShellSession session;
    ShellSession::writeIni(session.iniPath(), {{QStringLiteral("uiVersion"), version}});
    QVERIFY2(session.start(), qPrintable(session.errorText()));
    QVERIFY(QTest::qWaitFor([&] { return session.isUiReady(); }, 20000));
    QQuickWindow* window = session.window();
    // Large enough for the full rows: a small window turns the compact view on.
    window->resize(1300, 760);

    AbstractUiDownloadsModel* model = session.downloadsModel();
    QVERIFY(model);
    for (const char* path : {"/notes.bin", "/picture.mp4"}) {
        const qint64 request = session.buildDownload(QUrl(QString::fromLatin1(server.url(path))));
        QVERIFY2(request >= 0, path);
        session.addBuiltDownload(request, true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 15000);
    qint64 pictureId = -1;
    qint64 notesId = -1;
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
    QTRY_VERIFY2_WITH_TIMEOUT((image = ShellSession::visibleItemBelow(rowOf(pictureId),
                                                                      QStringLiteral("downloadPreviewImage"))) != nullptr,
                              qPrintable(ShellSession::qmlWarningsText()), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 10000);
    QVERIFY(image->property("source").toUrl().toString().startsWith(QLatin1String("image://item_preview/")));
    QVERIFY(image->width() > 8 && image->height() > 8);
    const QPointF centre = image->mapToScene(QPointF(image->width() / 2, image->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(rowPreviewColourNear(window->grabWindow().pixelColor(centre.toPoint())), 5000);
    QVERIFY(!ShellSession::screenshot(window, QStringLiteral("row-preview-v%1").arg(version)).isEmpty());

    QQuickItem* notesRow = rowOf(notesId);
    QVERIFY(notesRow);
    QVERIFY(!ShellSession::findIn(notesRow, QStringLiteral("downloadPreviewImage")));
    QVERIFY2(ShellSession::qmlWarnings().isEmpty(), qPrintable(ShellSession::qmlWarningsText()));
}

QTEST_APPLESS_MAIN(TestQmlShellRowPreview)
#include "tst_qmlshellrowpreview.moc"
