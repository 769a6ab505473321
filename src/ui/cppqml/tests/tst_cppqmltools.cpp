#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "abstractuierror.h"
#include "cppqmltools.h"
#include "cppqmlurl.h"

#include <memory>

class TstCppQmlTools : public QObject
{
    Q_OBJECT
private slots:
    void pathParts_data();
    void pathParts();
    void absolutePathOnSlashEngine_data();
    void absolutePathOnSlashEngine();
    void absolutePathOnBackslashEngine_data();
    void absolutePathOnBackslashEngine();
    void urlChecks();
    void urlObjectCorrectsUserInput_data();
    void urlObjectCorrectsUserInput();
    void errorTexts();
    void localFilesAndFolders();
};

void TstCppQmlTools::pathParts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pathPart");
    QTest::addColumn<QString>("namePart");
    QTest::addColumn<QString>("titlePart");
    QTest::addColumn<QString>("suffixPart");
    QTest::newRow("drive slashes") << "C:/dir/file.txt" << "C:/dir" << "file.txt" << "file" << "txt";
    QTest::newRow("drive backslashes") << "C:\\dir\\file.txt" << "C:\\dir" << "file.txt" << "file" << "txt";
    QTest::newRow("bare name") << "file.txt" << "" << "file.txt" << "file" << "txt";
    QTest::newRow("mixed: last backslash before slash") << "C:\\dir/file.txt" << "C:\\" << "dir/file.txt" << "dir/file"
                                                         << "txt";
    QTest::newRow("root") << "/file" << "/" << "file" << "file" << "";
    QTest::newRow("drive root") << "C:\\file" << "C:\\" << "file" << "file" << "";
    QTest::newRow("no separator") << "file" << "" << "file" << "file" << "";
    QTest::newRow("leading dot only") << ".bashrc" << "" << ".bashrc" << ".bashrc" << "";
    QTest::newRow("double suffix") << "C:/dir/archive.tar.gz" << "C:/dir" << "archive.tar.gz" << "archive.tar"
                                   << "gz";
    QTest::newRow("dot in folder") << "C:/dir.d/file" << "C:/dir.d" << "file" << "file" << "d/file";
    QTest::newRow("linux path") << "/home/u/a.b" << "/home/u" << "a.b" << "a" << "b";
}

void TstCppQmlTools::pathParts()
{
    QFETCH(QString, path);
    CppQmlTools tools;
    QTEST(tools.filePathPart(path), "pathPart");
    QTEST(tools.fileNamePart(path), "namePart");
    QTEST(tools.fileTitlePart(path), "titlePart");
    QTEST(tools.fileSuffixPart(path), "suffixPart");
}

void TstCppQmlTools::absolutePathOnSlashEngine_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::newRow("absolute") << "/home/u/x" << true;
    QTest::newRow("relative") << "home/u/x" << false;
    QTest::newRow("dot-dot part") << "/home/u/../x" << false;
    QTest::newRow("dot part") << "/home/./x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("drive form") << "C:\\Downloads" << false;
}

void TstCppQmlTools::absolutePathOnSlashEngine()
{
    QFETCH(QString, path);
    CppQmlTools tools;
    QTEST(tools.isLocalAbsoluteFilePathValid(path), "valid");
}

void TstCppQmlTools::absolutePathOnBackslashEngine_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::newRow("drive folder") << "C:\\Downloads" << true;
    QTest::newRow("drive folder, slashes") << "D:/a/b" << true;
    QTest::newRow("drive alone") << "C:" << false;
    QTest::newRow("relative") << "Downloads" << false;
    QTest::newRow("linux absolute") << "/home/u/x" << false;
    QTest::newRow("forbidden character") << "C:/a|b" << false;
    QTest::newRow("dot-dot part") << "C:\\a\\..\\b" << false;
    QTest::newRow("reserved name") << "C:\\dir\\con" << false;
    QTest::newRow("network root") << "//server/share/dir" << true;
}

void TstCppQmlTools::absolutePathOnBackslashEngine()
{
    QFETCH(QString, path);
    CppQmlTools tools(nullptr, QLatin1Char('\\'));
    QTEST(tools.isLocalAbsoluteFilePathValid(path), "valid");
}

void TstCppQmlTools::urlChecks()
{
    CppQmlTools tools;
    QVERIFY(tools.isUrlValid("https://example.com/a"));
    QVERIFY(!tools.isUrlValid("example.com"));
    QVERIFY(tools.isBrowsableUrl("HTTPS://example.com/"));
    QVERIFY(!tools.isBrowsableUrl("ftp://example.com/f"));
    QVERIFY(!tools.isBrowsableUrl("no url at all"));
    QCOMPARE(tools.urlFromUserInput("example.com/path"), QUrl("https://example.com/path"));
    QCOMPARE(tools.urlFromUserInput("ftp://example.com/f"), QUrl("ftp://example.com/f"));
    QCOMPARE(tools.qmlUrlFromLocalFile("/tmp/a b"), QUrl::fromLocalFile("/tmp/a b"));
    QVERIFY(!tools.isDateTimeValid(QDateTime()));
    QVERIFY(!tools.quickLookFile("/tmp"));
    QCOMPARE(tools.fixExternalApplicationPath("/usr/bin/x"), QString("/usr/bin/x"));

    std::unique_ptr<CppQmlUrl> url(tools.url(QUrl("https://xn--bcher-kva.de/p")));
    QVERIFY(url->isValid());
    QCOMPARE(url->scheme(), QString("https"));
    QCOMPARE(url->host(), QString::fromUtf8("bücher.de"));
    QCOMPARE(url->toFullyEncodedString(), QString("https://xn--bcher-kva.de/p"));
    std::unique_ptr<CppQmlUrl> file(tools.urlFromLocalFile("/tmp/x"));
    QCOMPARE(file->toLocalFile(), QString("/tmp/x"));
}

void TstCppQmlTools::urlObjectCorrectsUserInput_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("corrected");
    QTest::addColumn<QUrl>("result");
    QTest::newRow("bare host") << QUrl("example.com") << true << QUrl("https://example.com");
    QTest::newRow("host and path") << QUrl("example.com/a?b=1") << true << QUrl("https://example.com/a?b=1");
    QTest::newRow("local path") << QUrl("/tmp/x") << false << QUrl("/tmp/x");
    QTest::newRow("has scheme") << QUrl("ftp://h/f") << false << QUrl("ftp://h/f");
    QTest::newRow("empty") << QUrl() << false << QUrl();
}

void TstCppQmlTools::urlObjectCorrectsUserInput()
{
    QFETCH(QUrl, url);
    CppQmlUrl object;
    object.setUrl(url);
    QSignalSpy changed(&object, &CppQmlUrl::urlChanged);
    QTEST(object.correctUserInput(), "corrected");
    QTEST(object.url(), "result");
    QCOMPARE(changed.count(), object.url() == url ? 0 : 1);
}

void TstCppQmlTools::errorTexts()
{
    CppQmlTools tools;
    const QString emptyRecordText = tools.errorToString({}, false);
    // Missing and mistyped keys read as 0 and empty texts: the empty record.
    QCOMPARE(tools.errorToString({{"code", "not a number"}, {"category", QVariantList{}}}, false), emptyRecordText);
    QCOMPARE(tools.errorToString({{"unrelated", 5}}, true), tools.errorToString({}, true));

    std::unique_ptr<AbstractUiError> error(tools.createUnknownError("disk on fire"));
    QCOMPARE(error->error().code, 1);
    QCOMPARE(error->error().category, std::string("GenericError"));
    QVERIFY(QString::fromStdString(error->error().source).startsWith("cppqmltools,"));
    QCOMPARE(error->error().description, std::string("disk on fire"));

    const QVariantMap map{{"code", 1},
                          {"category", "GenericError"},
                          {"source", QString::fromStdString(error->error().source)},
                          {"description", "disk on fire"}};
    QCOMPARE(tools.errorToString(map, false), error->displayTextLong());
    QVERIFY(tools.errorToString(map, false) != emptyRecordText);
}

void TstCppQmlTools::localFilesAndFolders()
{
    QTemporaryDir dir;
    CppQmlTools tools;
    const QString nested = dir.filePath("a/b/c");
    QVERIFY(!tools.createLocalFolder(QString()));
    QVERIFY(tools.createLocalFolder(nested));
    QVERIFY(tools.createLocalFolder(nested));
    QVERIFY(!tools.localFileExists(nested));
    QFile file(dir.filePath("f.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(tools.localFileExists(file.fileName()));
    QVERIFY(tools.localFileExists2("sh", true));
    QVERIFY(!tools.localFileExists2("sh", false));
    QVERIFY(!tools.localFileExists2("no-such-program-here-x", true));
}

QTEST_GUILESS_MAIN(TstCppQmlTools)
#include "tst_cppqmltools.moc"
