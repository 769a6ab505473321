/*
 * Checks how file types get their ids and icons, how those icons become PNG previews, and how URLs
 * become QR images. The icon tests share one provider with known shapes, which counts its lookups,
 * so caching is proved by comparing the count before and after a call. initTestCase() runs first
 * and shuts out installed icon themes, since an icon from the machine would make sizes and counts
 * meaningless. The QR images are checked by their pixels and then read back with the external
 * zbarimg tool.
 */
#include "qt/preview/images/qrcodeimage.h"
#include "qt/preview/images/qtfilesassociatedicons.h"
#include "qt/preview/images/qtfilesassociatediconsaspreviews.h"
#include "testrequiredtools.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 32 × 32 icons whose visible part is known: pdf 12 × 10, txt 20 × 10, a thin
// line for log; none for iso; a full square for everything else.
class KnownIconsProvider : public QAbstractFileIconProvider
{
public:
    QIcon icon(const QFileInfo& info) const override
    {
        // Counted before the early return for iso, so a lookup that yields no icon shows up in the
        // count too.
        ++calls;
        const QString suffix = info.suffix().toLower();
        if (suffix == "iso")
            return QIcon();
        QSize visible(32, 32);
        if (suffix == "pdf")
            visible = QSize(12, 10);
        else if (suffix == "txt")
            visible = QSize(20, 10);
        else if (suffix == "log")
            visible = QSize(16, 1);
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The offset leaves margins on all four sides of the small shapes: for pdf 5 left, 7
        // above, and 15 on the right and below.
        painter.fillRect(QRect(QPoint(5, 7), visible), Qt::red);
        // Painting ends before the icon takes the pixmap, which must not be shared while a painter
        // is still active on it.
        painter.end();
        return QIcon(pixmap);
    }
    QIcon icon(IconType) const override { return QIcon(); }

    // Mutable because the provider's icon() is const.
    mutable int calls = 0;
};

// Measures the encoded bytes themselves, independently of the size the preview reports. Bytes that
// are no PNG give a null image of size 0 × 0, so a comparison with a real size fails.
QSize decodedSize(const AbstractItemPreview& preview)
{
    return QImage::fromData(preview.data, "PNG").size();
}

// The border is a band along all four edges: with 132 pixels and a border of 16, columns and rows
// 0 to 15 and 116 to 131 must be opaque white.
bool qrBorderIsWhite(const QImage& image, int border)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inBorder = x < border || y < border || x >= image.width() - border
                                  || y >= image.height() - border;
            if (inBorder && image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
        }
    }
    return true;
}

} // namespace

class TestFileIconsAndQr : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void typeIdsBySuffixThenMimeType();
    void previewsCutTransparentMargins();
    void qrCodeOfAUrl();
    void qrCodeNullImages_data();
    void qrCodeNullImages();

private:
    QSharedPointer<KnownIconsProvider> m_provider = QSharedPointer<KnownIconsProvider>::create();
    QSharedPointer<QMimeDatabase> m_mime = QSharedPointer<QMimeDatabase>::create();
};

void TestFileIconsAndQr::initTestCase()
{
    // The icons come from the test's provider alone, never from an installed theme.
    QIcon::setThemeSearchPaths({});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QString());
    // Fails early if a theme icon for pdf can still be found, before the other tests rely on the
    // provider being the only source.
    QVERIFY(QIcon::fromTheme(m_mime->mimeTypeForFile("a.pdf", QMimeDatabase::MatchExtension).iconName()).isNull());
}

void TestFileIconsAndQr::typeIdsBySuffixThenMimeType()
{
    QtFilesAssociatedIcons icons(m_mime, m_provider);
    // The provider lives as long as the test object, so other tests may have raised the count
    // already; only differences mean anything.
    const int before = m_provider->calls;
    const int pdf = icons.typeId("report.pdf");
    QVERIFY(pdf >= 1);
    QCOMPARE(icons.typeId("/home/u/docs/other.pdf"), pdf);
    QCOMPARE(m_provider->calls, before + 1);
    // Another suffix of the same MIME type joins its id.
    QCOMPARE(icons.typeId("a.PDF"), pdf);
    QCOMPARE(m_provider->calls, before + 1);
    QVERIFY(!icons.icon(pdf).isNull());

    const int text = icons.typeId("notes.txt");
    QVERIFY(text != pdf);
    QCOMPARE(m_provider->calls, before + 2);

    // A name without a dot keys on the empty suffix, whatever its MIME type.
    QVERIFY(m_mime->mimeTypeForFile("noext", QMimeDatabase::MatchExtension)
            != m_mime->mimeTypeForFile("Makefile", QMimeDatabase::MatchExtension));
    const int bare = icons.typeId("/srv/noext");
    QCOMPARE(icons.typeId("Makefile"), bare);
    QCOMPARE(m_provider->calls, before + 3);

    // An id never handed out and a type without an icon both give a null icon.
    QVERIFY(icons.icon(9999).isNull());
    const int noIcon = icons.typeId("x.iso");
    QVERIFY(icons.icon(noIcon).isNull());
}

void TestFileIconsAndQr::previewsCutTransparentMargins()
{
    auto icons = QSharedPointer<QtFilesAssociatedIcons>::create(m_mime, m_provider);
    QtFilesAssociatedIconsAsPreviews previews(icons, QSize(32, 32), QSize(336, 198));

    const AbstractItemPreview smallPdf = previews.smallIcon("a.pdf");
    QCOMPARE(smallPdf.mimeType, QStringLiteral("image/png"));
    QCOMPARE(smallPdf.size, QSize(12, 10));
    QCOMPARE(decodedSize(smallPdf), QSize(12, 10));
    // Red in the very corner shows that the cut starts at the visible part and not somewhere in
    // the margin.
    QCOMPARE(QImage::fromData(smallPdf.data).pixelColor(0, 0), QColor(Qt::red));
    // Cut only when less than half as wide and as high.
    QCOMPARE(previews.smallIcon("a.txt").size, QSize(32, 32));
    QCOMPARE(decodedSize(previews.smallIcon("a.txt")), QSize(32, 32));
    QCOMPARE(previews.smallIcon("full.dat").size, QSize(32, 32));

    // The large size does not stretch the icon: the pdf's 12 × 10 visible part stays as it is in a
    // 336 × 198 target.
    QCOMPARE(previews.largeIcon("b.pdf").size, QSize(12, 10));
    QCOMPARE(previews.largeIcon("b.txt").size, QSize(20, 10));
    QCOMPARE(decodedSize(previews.largeIcon("b.txt")), QSize(20, 10));
    // A single visible row is cut on both sides.
    QCOMPARE(previews.largeIcon("x.log").size, QSize(16, 1));

    const AbstractItemPreview none = previews.largeIcon("x.iso");
    QVERIFY(none.isEmpty() && none.mimeType.isEmpty());
    QCOMPARE(none.size, QSize(-1, -1));

    // Cached per type: the provider is not asked again.
    const int calls = m_provider->calls;
    QCOMPARE(previews.smallIcon("other.pdf"), smallPdf);
    // The empty result for iso is remembered as well, so a type without an icon costs no further
    // lookup.
    QVERIFY(previews.largeIcon("y.iso").isEmpty());
    QCOMPARE(m_provider->calls, calls);
}

void TestFileIconsAndQr::qrCodeOfAUrl()
{
    // 13 bytes: too long for version 1 at HIGH, so version 2, 25 modules.
    const QUrl url("http://ex.io/");
    const QImage image = makeQrCodeImage(url, 4);
    // 25 modules and a quiet zone of 4 on each side make 33 modules, at 4 pixels each 132; the
    // zone is 4 × 4 = 16 pixels wide.
    QCOMPARE(image.size(), QSize(132, 132));
    QVERIFY(qrBorderIsWhite(image, 16));
    QCOMPARE(image.pixel(16, 16), qRgb(0, 0, 0)); // the finder pattern's corner

    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    TEST_REQUIRE(testMissing(zbarimg.isEmpty(), "zbarimg (zbar-tools) is not installed"));
    QTemporaryDir dir;
    const QString png = dir.filePath("code.png");
    for (const QUrl& u : {url, QUrl("https://veltrane.test/pair?code=Ab3%20x&host=10.0.0.7:4711")}) {
        QVERIFY(makeQrCodeImage(u, 4).save(png));
        QProcess zbar;
        zbar.start(zbarimg, {"--raw", "-q", png});
        QVERIFY(zbar.waitForFinished(10000));
        // The tool ends its output with a newline, hence the trim; the expected text is the fully
        // encoded URL, so %20 must come back as %20 and not as a space.
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
                 QString::fromUtf8(u.toEncoded(QUrl::FullyEncoded)));
    }
}

void TestFileIconsAndQr::qrCodeNullImages_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("scale");
    QTest::newRow("scale 0") << QUrl("http://ex.io/") << 0;
    QTest::newRow("scale -3") << QUrl("http://ex.io/") << -3;
    // 13 bytes of address and 1987 letters make 2000, more than the 1273 bytes that the largest QR
    // code holds at level HIGH.
    QTest::newRow("2000 bytes") << QUrl("http://ex.io/" + QString(1987, 'a')) << 4;
    // 33 modules at this scale would be 3,300,000,000 pixels wide, beyond the range of a 32-bit
    // int.
    QTest::newRow("scale too large for an image") << QUrl("http://ex.io/") << 100000000;
}

void TestFileIconsAndQr::qrCodeNullImages()
{
    QFETCH(QUrl, url);
    QFETCH(int, scale);
    QVERIFY(makeQrCodeImage(url, scale).isNull());
}

QTEST_MAIN(TestFileIconsAndQr)
#include "tst_fileiconsandqr.moc"
