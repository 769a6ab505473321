/*
 * Checks the image providers for file icons, the remote control QR code and item previews. The
 * first two answer requestImage() directly and are also called from a second thread, because Qt
 * Quick may load images outside the GUI thread. The preview provider returns a response object
 * that finishes once the source emits a preview for its id, and a fake source lets the test choose
 * when. QR images are compared pixel by pixel with a matrix that qrMismatch() computes itself.
 */
#include <QAbstractFileIconProvider>
#include <QBuffer>
#include <QMimeDatabase>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <qrcodegen.hpp>
#include <thread>

#include "apprcpeeridentitykeeper.h"
#include "apprcserverpasswordkeeper.h"
#include "apprcservermanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "appqsettings.h"
#include "imageproviders/fileiconimageprovider.h"
#include "imageproviders/itempreviewimageprovider.h"
#include "imageproviders/itempreviewimageresponse.h"
#include "imageproviders/qrcodeimageprovider.h"
#include "qt/preview/abstractitemspreviewsasyncprovider.h"
#include "qt/preview/images/qtfilesassociatediconsaspreviews.h"
#include "qt/preview/images/qtfilesassociatedicons.h"
#include "rctestidentity.h"
#include "testlogcapture.h"

namespace {

// A full red square for every file type.
class SquareIcons : public QAbstractFileIconProvider
{
public:
    QIcon icon(const QFileInfo&) const override
    {
        // QIcon shrinks a pixmap but does not enlarge it, so 64 pixels are enough for the largest
        // size asked for, 48.
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }
    QIcon icon(IconType) const override { return QIcon(); }
};

// A real server manager, switched off, whose keeper holds "s3cret".
QSharedPointer<AppRcServerManager> rcServerWithPassword(const QSharedPointer<AppMiscData>& misc)
{
    // Uses the AppMiscData handed in, the same one that the caller's identity store works with.
    auto keeper = QSharedPointer<AppRcServerPasswordKeeper>::create(misc);
    keeper->setPassword(QStringLiteral("s3cret"));
    return QSharedPointer<AppRcServerManager>::create(
        AppRemoteControlCoreModule::AppCoreSources{QSharedPointer<QtAppSettingsInMemoryManager>::create(), misc},
        nullptr, nullptr, nullptr, keeper);
}

// Answers only when the test says so.
class FakePreviews : public AbstractItemsPreviewsAsyncProvider
{
public:
    bool hasPreview(qint64) override { return true; }
    // Only notes the id. The response stays unfinished until the test calls answer(), which allows
    // answers out of order, twice or not at all.
    void getPreview(qint64 id) override { asked << id; }
    void answer(qint64 id, const QByteArray& data) { emit preview(id, AbstractItemPreview{data, "image/png", {}}); }
    // The ids in the order in which they were requested.
    QList<qint64> asked;
};

QByteArray pngOf(const QSize& size)
{
    // The size is what tells one preview from another in the tests, so callers choose a different
    // one for each.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Whether the image is qrcodegen's matrix of the text at s pixels a module with a 4-module white frame.
QString qrMismatch(const QImage& image, const QByteArray& text, int s)
{
    // The error correction level has to match the provider's, since another level gives a
    // different matrix for the same text.
    const auto code = qrcodegen::QrCode::encodeText(text.constData(), qrcodegen::QrCode::Ecc::HIGH);
    const int n = code.getSize();
    // Four white modules on each side add 8 to the n of the code: 25 modules at 3 pixels give 3 *
    // 33 = 99.
    if (image.size() != QSize(s * (n + 8), s * (n + 8)))
        return QStringLiteral("size %1x%2 for %3 modules").arg(image.width()).arg(image.height()).arg(n);
    // Starts at -4 so that the same loop checks the white frame along with the code.
    for (int y = -4; y < n + 4; ++y) {
        for (int x = -4; x < n + 4; ++x) {
            const bool dark = x >= 0 && y >= 0 && x < n && y < n && code.getModule(x, y);
            const QRgb expected = dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            // Checks every pixel of the module, so smoothed or shifted edges are found as well.
            for (int py = 0; py < s; ++py)
                for (int px = 0; px < s; ++px)
                    if (image.pixel(s * (x + 4) + px, s * (y + 4) + py) != expected)
                        return QStringLiteral("module %1,%2").arg(x).arg(y);
        }
    }
    // An empty result means a match; otherwise the text names the first difference.
    return {};
}

// The image the provider gives to a loading thread of its own, while this
// thread keeps serving the objects the provider reads.
QImage requestedFromAnotherThread(QQuickImageProvider& provider, const QString& id)
{
    QImage image;
    std::atomic<bool> done = false;
    std::thread loader([&] {
        image = provider.requestImage(id, nullptr, {});
        // Set after the image is stored, so whoever sees true can also see the finished image.
        done = true;
    });
    // Runs the event loop while waiting. Blocking in join() straight away would stall any call the
    // provider passes to this thread.
    const bool answered = QTest::qWaitFor([&] { return done.load(); }, 10000);
    // Joined after a timeout too, because destroying a std::thread that is still joinable ends the
    // program.
    loader.join();
    return answered ? image : QImage();
}

} // namespace

// The three image providers over the real icons service, INI file and QR drawing.
class TstCppQmlImageProviders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        auto icons = QSharedPointer<QtFilesAssociatedIcons>::create(QSharedPointer<QMimeDatabase>::create(),
                                                                    QSharedPointer<SquareIcons>::create());
        // The first size belongs to the word "small" and the second to "large", as the rows of
        // fileIcons_data() expect.
        m_icons = QSharedPointer<QtFilesAssociatedIconsAsPreviews>::create(icons, QSize(16, 16), QSize(48, 48));
    }

    void fileIcons_data();
    void fileIcons();
    void fileIconsFromTheLoadingThread();
    void qrCode_data();
    void qrCode();
    void qrCodeNeedsRemoteControl();
    void qrCodeFromTheLoadingThread();
    void previewsFinishWithTheirOwnAnswer();
    void undecodableOrEmptyPreviewsFinishNull();

private:
    QSharedPointer<QtFilesAssociatedIconsAsPreviews> m_icons;
};

void TstCppQmlImageProviders::fileIcons_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << "small/home/u/report.pdf" << QSize(16, 16);
    // The word before the first slash selects the size, and the file itself need not exist.
    QTest::newRow("large, file that does not exist") << "large/nowhere/at all.iso" << QSize(48, 48);
    QTest::newRow("path with slashes kept") << "small//srv/a/b/c.zip" << QSize(16, 16);
    // The word is matched by case. An invalid QSize marks the rows that expect a null image.
    QTest::newRow("capitalised word") << "Small/home/u/report.pdf" << QSize();
    QTest::newRow("unknown word") << "tiny/home/u/report.pdf" << QSize();
    QTest::newRow("no slash") << "small" << QSize();
    QTest::newRow("empty") << "" << QSize();
}

void TstCppQmlImageProviders::fileIcons()
{
    QFETCH(QString, id);
    QFETCH(QSize, size);
    FileIconImageProvider provider(m_icons);
    // The requested size of 500 x 500 has no effect: the icon keeps the size its word stands for.
    const QImage image = provider.requestImage(id, nullptr, QSize(500, 500));
    if (!size.isValid()) {
        QVERIFY(image.isNull());
        return;
    }
    QCOMPARE(image.size(), size);
    QCOMPARE(QColor(image.pixel(size.width() / 2, size.height() / 2)), QColor(Qt::red));
}

void TstCppQmlImageProviders::fileIconsFromTheLoadingThread()
{
    FileIconImageProvider provider(m_icons);
    QCOMPARE(requestedFromAnotherThread(provider, "large/home/u/movie.mkv").size(), QSize(48, 48));
}

void TstCppQmlImageProviders::qrCode_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariant>("zoom");
    QTest::addColumn<int>("moduleSize");
    // A module is 2 pixels wide at zoom 1, so 1.5 gives 3. At 0.2 it would be 0.4, which rounds to
    // 0 and yields no image.
    QTest::newRow("zoom 1.5") << "remoteControl" << QVariant(1.5) << 3;
    QTest::newRow("zoom 0.2 rounds to nothing") << "remoteControl" << QVariant(0.2) << 0;
    QTest::newRow("no zoom") << "remoteControl" << QVariant() << 2;
    // Zero, negative and non-numeric zooms fall back to 2 pixels, just like a missing one.
    QTest::newRow("zero zoom") << "remoteControl" << QVariant(0) << 2;
    QTest::newRow("negative zoom") << "remoteControl" << QVariant(-3) << 2;
    QTest::newRow("text zoom") << "remoteControl" << QVariant("big") << 2;
    QTest::newRow("anything after a slash") << "remoteControl/1234" << QVariant(1) << 2;
    QTest::newRow("lower case") << "remotecontrol" << QVariant(1) << 0;
    QTest::newRow("empty id") << "" << QVariant(1) << 0;
}

void TstCppQmlImageProviders::qrCode()
{
    QFETCH(QString, id);
    QFETCH(QVariant, zoom);
    QFETCH(int, moduleSize);
    QTemporaryDir dir;
    auto settings = QSharedPointer<AppQSettings>::create(dir.filePath("settings.ini"));
    // The "no zoom" row leaves the key out of the file instead of writing an empty value.
    if (zoom.isValid())
        settings->setValue("zoom", zoom);
    RcTestIdentityStore store;
    QVERIFY(store.storeIdentity("VLT-7Q2X"));
    const auto identity = store.keeper;
    auto server = rcServerWithPassword(store.misc);
    QrCodeImageProvider provider(settings, identity, server);
    // As with the icons, the requested size is ignored: a code scaled to 10 x 10 would fail the
    // size check.
    const QImage image = provider.requestImage(id, nullptr, QSize(10, 10));
    if (moduleSize == 0) {
        QVERIFY(image.isNull());
        return;
    }
    // The matrix depends on every byte of the link, so the order of its parameters and their
    // encoding count as well.
    const QUrl link("vlt://remote_control/?id=VLT-7Q2X&password=s3cret");
    QCOMPARE(qrMismatch(image, link.toEncoded(), moduleSize), QString());
}

void TstCppQmlImageProviders::qrCodeNeedsRemoteControl()
{
    RcTestIdentityStore store;
    const auto identity = store.keeper;
    auto server = rcServerWithPassword(store.misc);
    // The server is present but no identity has been stored, so there is no link to draw.
    QVERIFY2(QrCodeImageProvider({}, identity, server).requestImage("remoteControl", nullptr, {}).isNull(),
             "no identity yet");
    QVERIFY(store.storeIdentity("VLT-1"));
    // The settings pointer is null here, and a code is still drawn.
    QVERIFY(!QrCodeImageProvider({}, identity, server).requestImage("remoteControl", nullptr, {}).isNull());
    QVERIFY(QrCodeImageProvider({}, identity, {}).requestImage("remoteControl", nullptr, {}).isNull());
    // A server that starts after the window is handed over later.
    QrCodeImageProvider late({}, identity, {});
    late.setServer(server);
    QVERIFY(!late.requestImage("remoteControl", nullptr, {}).isNull());
    QrCodeImageProvider provider({}, identity, server);
    // Dropping this pointer is enough to destroy the server, which shows that neither this
    // provider nor late keeps it alive.
    server.reset();
    QVERIFY2(provider.requestImage("remoteControl", nullptr, {}).isNull(), "the server object is gone");
}

void TstCppQmlImageProviders::qrCodeFromTheLoadingThread()
{
    QTemporaryDir dir;
    auto settings = QSharedPointer<AppQSettings>::create(dir.filePath("settings.ini"));
    settings->setValue("zoom", 1.5);
    RcTestIdentityStore store;
    QVERIFY(store.storeIdentity("VLT-7Q2X"));
    const auto identity = store.keeper;
    auto server = rcServerWithPassword(store.misc);
    QrCodeImageProvider provider(settings, identity, server);
    const QImage image = requestedFromAnotherThread(provider, "remoteControl");
    // Three pixels a module show that the zoom of 1.5 was also applied on this path.
    QCOMPARE(qrMismatch(image, QUrl("vlt://remote_control/?id=VLT-7Q2X&password=s3cret").toEncoded(), 3), QString());
}

void TstCppQmlImageProviders::previewsFinishWithTheirOwnAnswer()
{
    auto previews = QSharedPointer<FakePreviews>::create();
    ItemPreviewImageProvider provider(previews);
    std::unique_ptr<QQuickImageResponse> five(provider.requestImageResponse("5", {}));
    std::unique_ptr<QQuickImageResponse> seven(provider.requestImageResponse("7", {}));
    // Text that is not a number becomes id 0 and is still passed on to the source.
    std::unique_ptr<QQuickImageResponse> notANumber(provider.requestImageResponse("abc", {}));
    QCOMPARE(previews->asked, (QList<qint64>{5, 7, 0}));
    QSignalSpy fiveDone(five.get(), &QQuickImageResponse::finished);
    QSignalSpy sevenDone(seven.get(), &QQuickImageResponse::finished);

    // Answered in reverse order: each response must react to its own id and ignore the other's.
    previews->answer(7, pngOf(QSize(7, 3)));
    QCOMPARE(fiveDone.count(), 0);
    QCOMPARE(sevenDone.count(), 1);
    previews->answer(5, pngOf(QSize(5, 2)));
    // A second answer for 7 must neither finish the response again nor replace its 7 x 3 image.
    previews->answer(7, pngOf(QSize(9, 9)));
    QCOMPARE(fiveDone.count(), 1);
    QCOMPARE(sevenDone.count(), 1);
    QCOMPARE(static_cast<ItemPreviewImageResponse*>(five.get())->image().size(), QSize(5, 2));
    QCOMPARE(static_cast<ItemPreviewImageResponse*>(seven.get())->image().size(), QSize(7, 3));
    // textureFactory() hands a new object to the caller, who has to delete it.
    std::unique_ptr<QQuickTextureFactory> texture(seven->textureFactory());
    QVERIFY(texture);
    QCOMPARE(texture->textureSize(), QSize(7, 3));
}

void TstCppQmlImageProviders::undecodableOrEmptyPreviewsFinishNull()
{
    // Created first, so that everything logged by the two answers below is captured.
    TestLogCapture log;
    auto previews = QSharedPointer<FakePreviews>::create();
    ItemPreviewImageProvider provider(previews);
    std::unique_ptr<QQuickImageResponse> empty(provider.requestImageResponse("1", {}));
    std::unique_ptr<QQuickImageResponse> broken(provider.requestImageResponse("2", {}));
    QSignalSpy emptyDone(empty.get(), &QQuickImageResponse::finished);
    QSignalSpy brokenDone(broken.get(), &QQuickImageResponse::finished);
    // No data is an ordinary answer: the response finishes with a null image and logs no
    // assertion.
    previews->answer(1, QByteArray());
    // Begins like a PNG but lacks the full signature, so decoding fails. The length of 15 is the
    // byte 0x89 and the 14 characters after it.
    previews->answer(2, QByteArray("\x89PNG not really", 15));
    QCOMPARE(emptyDone.count(), 1);
    QCOMPARE(brokenDone.count(), 1);
    QVERIFY(static_cast<ItemPreviewImageResponse*>(empty.get())->image().isNull());
    QVERIFY(static_cast<ItemPreviewImageResponse*>(broken.get())->image().isNull());
    // Only the bytes that do not decode are an assertion.
    QTRY_VERIFY(log.text().contains("ASSERTION FAILED: m_img.loadFromData(preview.imageData)"));
    // Exactly one, from the broken bytes, so the empty preview added none.
    QCOMPARE(log.text().count("ASSERTION FAILED"), 1);
}

QTEST_MAIN(TstCppQmlImageProviders)
#include "tst_cppqmlimageproviders.moc"
