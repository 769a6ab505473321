/*
 * Checks the error value type, the object that exposes it as properties, the converter that turns
 * it into text for the user, and the reading of folders from PATH. Most tests are driven by a
 * table: a _data method fills the rows, and the method of the same name runs once for each row and
 * fetches its columns by name. An error is a code, a category, a source and a description; code
 * and category decide whether two errors are the same, while code 0 means no error whatever the
 * category.
 */
#include <QtTest>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/qt/abstracterror.h"
#include "app/qt/qtabstracterror.h"
#include "qt/misc/qtabstracterrortostring.h"
#include "qt/misc/qtpathenv.h"
#include "qtapplogstream.h"

namespace {

// Knows one text per category, in a short and a long form.
class CategoryTexts : public QtAbstractErrorToString
{
public:
    // Maps a category to its short text. A category that is missing here yields an empty string,
    // which the base class takes as having no text.
    QHash<QString, QString> texts;

    // The code plays no part, so tests can predict the text from the category alone. An unknown
    // category stays empty in the long form too, because adding the suffix would make it look
    // known.
    QString codeToString(const AbstractError& error, bool shortText) const override
    {
        const QString text = texts.value(QString::fromStdString(error.category));
        return text.isEmpty() || shortText ? text : text + QStringLiteral(" in full");
    }
};

// Shortens the tables below. Source and description stay empty unless a row needs them.
AbstractError E(int code, std::string category, std::string source = {}, std::string description = {})
{
    return AbstractError(code, std::move(category), std::move(source), std::move(description));
}

} // namespace

class TstErrors : public QObject
{
    Q_OBJECT

private slots:
    void textForm_data();
    void textForm();
    void builders();
    void sameErrorAndOrder_data();
    void sameErrorAndOrder();
    void travelsInVariantsAndQueuedSignals();
    void setErrorSignals_data();
    void setErrorSignals();
    void fieldSettersSignalOnlyOnChange();
    void converter_data();
    void converter();
    void errorTable_data();
    void errorTable();
    void pathEnvFolders_data();
    void pathEnvFolders();
};

// The text form is compared character by character, including the empty fields of a default error,
// so a change to a label or separator shows up here.
void TstErrors::textForm_data()
{
    QTest::addColumn<AbstractError>("error");
    QTest::addColumn<QString>("text");

    QTest::newRow("default") << AbstractError()
                             << "{ERROR: |CODE|: 0, |CATEGORY|: , |SOURCE|: , |DESCRIPTION|: }";
    QTest::newRow("full") << E(-13, "QtFileError", "../../src/a.cpp,10", "Permission denied")
                          << "{ERROR: |CODE|: -13, |CATEGORY|: QtFileError, |SOURCE|: ../../src/a.cpp,10, "
                             "|DESCRIPTION|: Permission denied}";
    // The error holds its description as UTF-8 bytes, while the result is a QString, so the bytes
    // have to be decoded and not taken one by one as characters.
    QTest::newRow("utf-8") << E(1, "GenericError", "", "Datei \xc3\xa4 fehlt")
                           << QString::fromUtf8("{ERROR: |CODE|: 1, |CATEGORY|: GenericError, |SOURCE|: , "
                                                "|DESCRIPTION|: Datei \xc3\xa4 fehlt}");
}

void TstErrors::textForm()
{
    QFETCH(AbstractError, error);
    QFETCH(QString, text);
    QCOMPARE(errorToText(error), text);
}

void TstErrors::builders()
{
    const AbstractError generic = genericError(7, OMX_SOURCE, "bad");
    QCOMPARE(generic.code, 7);
    QCOMPARE(generic.category, std::string("GenericError"));
    // Just the end of the source is matched, as the folder in front of the file name and the line
    // number depend on the build and on edits to this file.
    QVERIFY(QString::fromStdString(generic.source).contains(QRegularExpression("tst_errors\\.cpp,\\d+$")));
    QCOMPARE(generic.description, std::string("bad"));

    const AbstractError aborted = genericErrorFromSource(OMX_SOURCE);
    // With a source alone, the builder fills in code 4 and leaves the description empty.
    QCOMPARE(aborted.code, 4);
    QCOMPARE(aborted.category, std::string("GenericError"));
    QVERIFY(aborted.description.empty());
    QVERIFY(aborted.source != generic.source); // another line

    // Declared before the files, so it is destroyed after them: they are closed by the time the
    // folder is removed.
    QTemporaryDir dir;
    QFile fine(dir.filePath("fine"));
    QVERIFY(fine.open(QIODevice::WriteOnly));
    // A file without a failure still gives the category and the file's own error string. Code 0
    // alone marks it as no error.
    const AbstractError none = qtFileError(fine, OMX_SOURCE);
    QCOMPARE(none.code, 0);
    QCOMPARE(none.category, std::string("QtFileError"));
    QCOMPARE(QString::fromStdString(none.description), fine.errorString());

    // The folders in between do not exist, so opening for reading has to fail.
    QFile missing(dir.filePath("no/such/file"));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    const AbstractError open = qtFileError(missing, OMX_SOURCE);
    QCOMPARE(open.code, int(QFileDevice::OpenError));
    QCOMPARE(open.category, std::string("QtFileError"));
    QVERIFY(!open.description.empty());
    QCOMPARE(QString::fromStdString(open.description), missing.errorString());
}

// Besides equality, each row states the order in both directions. Where both directions are false
// the errors are equivalent for sorting, which has to agree with isSameError.
void TstErrors::sameErrorAndOrder_data()
{
    QTest::addColumn<AbstractError>("a");
    QTest::addColumn<AbstractError>("b");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("aLess");
    QTest::addColumn<bool>("bLess");

    // Categories A and B would differ, but with code 0 on both sides they are not looked at.
    QTest::newRow("both no error, other categories") << E(0, "A", "x") << E(0, "B", "y")
                                                     << true << false << false;
    QTest::newRow("same code and category, other texts") << E(2, "C", "s1", "d1")
                                                         << E(2, "C", "s2", "d2") << true << false << false;
    QTest::newRow("same code, other category") << E(2, "GenericError") << E(2, "QtFileError")
                                               << false << true << false;
    // Category A comes before B although its code 9 is greater than 1.
    QTest::newRow("category decides before code") << E(9, "A") << E(1, "B")
                                                  << false << true << false;
    QTest::newRow("code within category") << E(3, "A") << E(1, "A")
                                          << false << false << true;
    // "Http" is a prefix of "HttpError" and therefore sorts first, again in spite of its greater
    // code.
    QTest::newRow("shorter category first") << E(5, "Http") << E(1, "HttpError")
                                            << false << true << false;
    // The first byte 0xc3 is 195 and so comes after "z", which is 122. Compared as signed
    // characters it would be negative and come first.
    QTest::newRow("bytes unsigned") << E(1, "\xc3\xa4") << E(1, "z")
                                    << false << false << true;
}

void TstErrors::sameErrorAndOrder()
{
    QFETCH(AbstractError, a);
    QFETCH(AbstractError, b);
    QFETCH(bool, same);
    QFETCH(bool, aLess);
    QFETCH(bool, bLess);
    QCOMPARE(a.isSameError(b), same);
    // Sameness must not depend on which error is asked, so the expected value holds both ways.
    QCOMPARE(b.isSameError(a), same);
    QCOMPARE(a < b, aLess);
    QCOMPARE(b < a, bLess);
}

void TstErrors::travelsInVariantsAndQueuedSignals()
{
    // The type has to be found by name for it to work where Qt looks types up by their name.
    QVERIFY(QMetaType::fromName("AbstractError").isValid());
    const AbstractError error(5, "QtFileError", "f.cpp,1", "d");
    const QVariant v = QVariant::fromValue(error);
    QCOMPARE(v.value<AbstractError>().description, std::string("d"));

    // a queued call carries a copy through the event loop
    AbstractError received;
    // Declared before the object that will live in it, so the object is destroyed first, by which
    // time the thread has already ended.
    QThread other;
    other.start();
    QObject inOther;
    inOther.moveToThread(&other);
    // The lambda holds its own copy of the error and runs in the other thread. The blocking
    // connection makes this thread wait for it, so writing to received through a reference cannot
    // overlap with the read below.
    QMetaObject::invokeMethod(&inOther, [&received, error] { received = error; }, Qt::BlockingQueuedConnection);
    other.quit();
    // A QThread must not be destroyed while it still runs, so the test waits for its end after
    // asking it to quit.
    other.wait();
    QCOMPARE(received.category, error.category);
}

void TstErrors::setErrorSignals_data()
{
    QTest::addColumn<AbstractError>("stored");
    QTest::addColumn<AbstractError>("next");
    QTest::addColumn<int>("signalCount");
    QTest::addColumn<AbstractError>("after");

    const AbstractError generic2(2, "GenericError", "old.cpp,1", "old");
    // Both have code 0 and so count as the same error: no signal is sent and the stored category B
    // stays.
    QTest::newRow("no error over no error keeps category") << E(0, "B") << E(0, "A")
                                                           << 0 << E(0, "B");
    // A repeated error that differs just in source and text is ignored as a whole, so the first
    // source and description remain.
    QTest::newRow("same error, other source and text") << generic2
                                                       << E(2, "GenericError", "new.cpp,2", "new")
                                                       << 0 << generic2;
    QTest::newRow("other category replaces all")
        << generic2 << E(2, "QtFileError", "new.cpp,2", "new") << 1
        << E(2, "QtFileError", "new.cpp,2", "new");
    QTest::newRow("other code") << generic2 << E(3, "GenericError") << 1 << E(3, "GenericError");
    // Going from code 2 to 0 is a change like any other and leaves no trace of the old category or
    // texts.
    QTest::newRow("cleared") << generic2 << AbstractError() << 1 << AbstractError();
}

void TstErrors::setErrorSignals()
{
    QFETCH(AbstractError, stored);
    QFETCH(AbstractError, next);
    QFETCH(int, signalCount);
    QFETCH(AbstractError, after);

    QtAbstractError object(QSharedPointer<QtAbstractErrorToString>::create(), stored);
    QSignalSpy changed(&object, &QtAbstractError::changed);
    object.setError(next);
    QCOMPARE(changed.count(), signalCount);
    // Compares the text forms because isSameError ignores source and description, and the rows are
    // about whether those were kept or replaced.
    QCOMPARE(errorToText(object.error()), errorToText(after));
}

// Counts the signals of the single setters. Unlike setError, they also report a change of source
// or description alone.
void TstErrors::fieldSettersSignalOnlyOnChange()
{
    auto texts = QSharedPointer<CategoryTexts>::create();
    texts->texts = {{"GenericError", "Failed"}, {"QtFileError", "File error"}};
    QtAbstractError object(texts, E(5, "GenericError", "s", QString::fromUtf8("d\xc3\xa4").toStdString()));
    QSignalSpy changed(&object, &QtAbstractError::changed);
    QCOMPARE(object.description(), QString::fromUtf8("d\xc3\xa4"));

    // All four setters get the value that is already stored, so the count must stay at 0.
    object.setCode(5);
    object.setCategory("GenericError");
    object.setSource("s");
    object.setDescription(QString::fromUtf8("d\xc3\xa4"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(object.displayTextShort(), QStringLiteral("Failed"));

    object.setCategory("QtFileError");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(object.displayTextShort(), QStringLiteral("File error"));
    // The long form joins the category's text with the description in brackets, so it has to
    // follow the new category at once.
    QCOMPARE(object.displayTextLong(), QString::fromUtf8("File error in full (d\xc3\xa4)"));

    // Three real changes, one signal each, bring the count from 1 to 4.
    object.setCode(13);
    object.setSource("t");
    object.setDescription("");
    QCOMPARE(changed.count(), 4);
    QCOMPARE(errorToText(object.error()), QStringLiteral("{ERROR: |CODE|: 13, |CATEGORY|: QtFileError, |SOURCE|: t, "
                                                        "|DESCRIPTION|: }"));

    // the same through the property system, as the user interface sees it
    QCOMPARE(object.property("code").toInt(), 13);
    // Writing through the property system goes through the same change check and adds the fifth
    // signal.
    QVERIFY(object.setProperty("category", "GenericError"));
    QCOMPARE(object.property("displayTextShort").toString(), QStringLiteral("Failed"));
    QCOMPARE(changed.count(), 5);
    const QMetaObject* meta = object.metaObject();
    // The two display texts are derived from the other fields, yet they need the notify signal as
    // well, or bindings to them would keep showing old text.
    for (const char* name : {"code", "category", "description", "source", "displayTextShort", "displayTextLong"}) {
        // A misspelt or removed property gives index -1 and an invalid property without a notify
        // signal, so the check below fails and prints the name.
        const QMetaProperty p = meta->property(meta->indexOfProperty(name));
        QVERIFY2(p.hasNotifySignal() && p.notifySignal().name() == "changed", name);
    }
}

// The rows cover the combinations of a known or unknown category with and without a description,
// plus code 0, which gives no text at all.
void TstErrors::converter_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("longText");

    QTest::newRow("no error") << 0 << "Known" << "desc" << "" << "";
    QTest::newRow("nothing known") << 1 << "Unknown" << "" << "Unknown error" << "Unknown error";
    // Without a text for the category, the description takes its place in both forms and gets no
    // brackets.
    QTest::newRow("description only") << 1 << "Unknown" << "desc" << "desc" << "desc";
    QTest::newRow("known only") << 1 << "Known" << "" << "Known" << "Known in full";
    // The short form leaves the description out as soon as the category has a text.
    QTest::newRow("both") << 1 << "Known" << "desc" << "Known" << "Known in full (desc)";
}

void TstErrors::converter()
{
    QFETCH(int, code);
    QFETCH(QString, category);
    QFETCH(QString, description);
    QFETCH(QString, shortText);
    QFETCH(QString, longText);

    CategoryTexts texts;
    texts.texts = {{"Known", "Known"}};
    const AbstractError error(code, category.toStdString(), "s", description.toStdString());
    QCOMPARE(texts.toString(error, true), shortText);
    QCOMPARE(texts.toString(error, false), longText);

    // categories outside the program's table have no text of their own
    QtAbstractErrorToString base;
    // The base converter knows neither category used in the rows. It falls back from the
    // description to "Unknown error", and code 0 still gives an empty text.
    const QString fallback = code == 0 ? QString() : description.isEmpty() ? QStringLiteral("Unknown error") : description;
    QCOMPARE(base.toString(error, false), fallback);
}

// Pins the built-in texts category by category, including codes that have none. Changing a text in
// the converter means changing its row here.
void TstErrors::errorTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("longText");

    QTest::newRow("code 0") << 0 << QByteArray("HttpError") << QByteArray("d") << "" << "";
    // The short form names the number and the long form the meaning, followed by the description
    // in brackets.
    QTest::newRow("http 404") << 404 << QByteArray("HttpError") << QByteArray("d") << "HTTP Error 404"
                              << "Not Found (d)";
    // With no meaning listed for 421, the long form falls back to the numbered text.
    QTest::newRow("http 421 unlisted") << 421 << QByteArray("HttpError") << QByteArray() << "HTTP Error 421"
                                       << "HTTP Error 421";
    QTest::newRow("http 599") << 599 << QByteArray("HttpError") << QByteArray() << "HTTP Error 599"
                              << "Network connect timeout error";
    // For this category the long form is the description by itself, not added in brackets as in
    // the HTTP row.
    QTest::newRow("network 3") << 3 << QByteArray("QtNetworkError") << QByteArray("no such host")
                               << "Host not found" << "no such host";
    QTest::newRow("network 7 unlisted") << 7 << QByteArray("QtNetworkError") << QByteArray() << "Unknown error"
                                        << "Unknown error";
    QTest::newRow("generic 2") << 2 << QByteArray("GenericError") << QByteArray("d") << "d" << "d";
    QTest::newRow("generic 11") << 11 << QByteArray("GenericError") << QByteArray() << "Not found" << "Not found";
    // File errors have a general text for a code without a specific one, whereas the network,
    // download and curl categories treat such a code as unknown.
    QTest::newRow("file 4 other") << 4 << QByteArray("QtFileError") << QByteArray() << "File error"
                                  << "Unknown file I/O error";
    QTest::newRow("file 13") << 13 << QByteArray("QtFileError") << QByteArray("d") << "Access denied"
                             << "Access to file is denied (d)";
    QTest::newRow("download 2") << 2 << QByteArray("AbstractDownloadError") << QByteArray() << "Resource changed"
                                << "Resource changed on server";
    QTest::newRow("download 8 unlisted") << 8 << QByteArray("AbstractDownloadError") << QByteArray()
                                         << "Unknown error" << "Unknown error";
    QTest::newRow("create helper 1") << 1 << QByteArray("AbstractDownloadsCreateHelperError") << QByteArray()
                                     << "Unsupported URL" << "Unsupported URL";
    QTest::newRow("curl 78") << 78 << QByteArray("libcurl") << QByteArray() << "Not Found" << "Not Found";
    QTest::newRow("curl 2 unlisted") << 2 << QByteArray("libcurl") << QByteArray("d") << "d" << "d";
    // Categories are matched with regard to case, so 404 under a lower-case name finds no text.
    QTest::newRow("category case") << 404 << QByteArray("httperror") << QByteArray() << "Unknown error"
                                   << "Unknown error";
    QTest::newRow("category case, description") << 1 << QByteArray("qtfileerror") << QByteArray("d") << "d" << "d";
    QTest::newRow("unknown category") << 5 << QByteArray("NoSuchCategory") << QByteArray() << "Unknown error"
                                      << "Unknown error";
    // The bytes 0xff and 0xfe cannot occur in UTF-8. Each becomes one replacement character,
    // written here as ef bf bd, and the rest of the text survives.
    QTest::newRow("invalid utf-8") << 1 << QByteArray("QtFileError") << QByteArray("a\xff\xfe") << "File read error"
                                   << QString::fromUtf8("Failed to read from file (a\xef\xbf\xbd\xef\xbf\xbd)");
    // Place markers inside a description must come out unchanged. Filling a template with chained
    // QString::arg calls could replace them.
    QTest::newRow("percent in description") << 404 << QByteArray("HttpError") << QByteArray("%1 %2")
                                            << "HTTP Error 404" << "Not Found (%1 %2)";
}

void TstErrors::errorTable()
{
    QFETCH(int, code);
    QFETCH(QByteArray, category);
    QFETCH(QByteArray, description);
    QFETCH(QString, shortText);
    QFETCH(QString, longText);

    // No table is set up here, in contrast to the test above: the converter has to bring its own
    // texts.
    const QtAbstractErrorToString converter;
    const AbstractError error(code, category.toStdString(), "s", description.toStdString());
    QCOMPARE(converter.toString(error, true), shortText);
    QCOMPARE(converter.toString(error, false), longText);
}

// An unset and an empty variable both give no folders, so the first column tells the two cases
// apart when the environment is prepared.
void TstErrors::pathEnvFolders_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("folders");

    QTest::newRow("unset") << false << QByteArray() << QStringList();
    QTest::newRow("empty") << true << QByteArray("") << QStringList();
    QTest::newRow("plain") << true << QByteArray("/usr/bin:/bin") << QStringList{"/usr/bin", "/bin"};
    // Splitting gives "", "", "/a", "", "/b" and ""; the empty parts are dropped and the order is
    // kept.
    QTest::newRow("empty parts skipped") << true << QByteArray("::/a::/b:") << QStringList{"/a", "/b"};
    // Spaces, trailing slashes and relative names are passed on untouched, so callers get no
    // cleaned-up paths.
    QTest::newRow("kept as written") << true << QByteArray(" /a b /:/c//:rel") << QStringList{" /a b /", "/c//", "rel"};
    // The colon is the one separator: the text is cut after "C", while the semicolon stays inside
    // the second part.
    QTest::newRow("no other separator") << true << QByteArray("C:\\x;/y") << QStringList{"C", "\\x;/y"};
}

void TstErrors::pathEnvFolders()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, folders);

    // PATH belongs to the whole process, so its value is kept aside before the row's value
    // replaces it.
    const QByteArray saved = qgetenv("PATH");
    if (set)
        qputenv("PATH", path);
    else
        qunsetenv("PATH");
    const QStringList result = QtPathEnv::pathEnvFolders();
    // Restored before the comparison, because a failing QCOMPARE returns from the method and would
    // leave the changed PATH to the rows that follow.
    qputenv("PATH", saved);
    QCOMPARE(result, folders);
}

QTEST_GUILESS_MAIN(TstErrors)
#include "tst_errors.moc"
