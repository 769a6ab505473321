/*
 * Pins how the media type is cut out of a Content-Type value: leading blanks are skipped, and the
 * text up to the next blank or semicolon is returned.
 */
#include <QtTest>
#include "inet/qt/download/mediatypeofcontenttype.h"

class TstMediaTypeOfContentType : public QObject
{
    Q_OBJECT
private slots:
    void mediaType_data()
    {
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("mediaType");
        QTest::newRow("parameters dropped") << "text/html; charset=utf-8" << "text/html";
        QTest::newRow("leading blanks") << "  \tapplication/json;x=1" << "application/json";
        // The case is left as received, so code that compares the result has to ignore case
        // itself.
        QTest::newRow("capitals kept") << "Text/HTML;Charset=UTF-8" << "Text/HTML";
        // The cut falls at position 0; text after a semicolon is never taken for the type.
        QTest::newRow("leading semicolon") << ";text/html" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks only") << " \t" << "";
        QTest::newRow("blank inside ends it") << "video/mp4 codecs" << "video/mp4";
        QTest::newRow("semicolon right after") << "text/plain;" << "text/plain";
    }
    void mediaType()
    {
        QFETCH(QString, contentType);
        QFETCH(QString, mediaType);
        QCOMPARE(mediaTypeOfContentType(contentType), mediaType);
    }
};

QTEST_GUILESS_MAIN(TstMediaTypeOfContentType)
#include "tst_mediatypeofcontenttype.moc"
