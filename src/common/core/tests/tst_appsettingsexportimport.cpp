/*
 * Exercises settings export and import against a real ini file and a real SQLite settings table in
 * one temporary folder. init() rewrites the ini and fills a new database before a test or data row
 * runs, so a test may change both stores freely. The import tests build a hash on top of header(),
 * write it out through AppVariantHashFile, import it, and then compare the ini bytes and the table
 * values with what they were before. The export tests decode or search the produced bytes instead.
 * The common thread is that an import changes both stores or neither.
 */
#include <QtTest>
#include "coretesthome.h"
#include "filesizelimit.h"

#include "appqsettings.h"
#include "appsettingsexportimport.h"
#include "appsettingsmanager.h"
#include "appvarianthashfile.h"
#include "qt/db/multithreadedsqldatabasemanager.h"

// The settings export file over a real settings.ini and a real settings
// table: round trips, files that are not ours, short writes and secrets.
class TstAppSettingsExportImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTripRestoresIniAndValues();
    void exportLeavesPasswordsOut();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void valuesOfOtherTypesApplyAsText();
    void shortIniWriteKeepsOldFile_data();
    void shortIniWriteKeepsOldFile();
    void exportFailures();

private:
    // Places a name inside the temporary home, so the tests write nothing beside the sources or in
    // the working folder.
    QString path(const QString& name) const { return m_home.filePath(name); }
    void writeIni(const QByteArray& bytes);
    QByteArray iniBytes() const;
    QByteArray exportFile();
    static QVariantHash header();

    // Lives for the whole run, unlike the three pointers below, which init() replaces. Files
    // written by one test therefore stay for the next one unless they are overwritten.
    QTemporaryDir m_home;
    QSharedPointer<AppQSettings> m_ini;
    QSharedPointer<AppSettingsManager> m_settings;
    QSharedPointer<AppSettingsExportImport> m_exportImport;
};

namespace {

// The comment line is there for the byte comparisons: QSettings drops comments when it rewrites an
// ini file, so equality with kIni shows a verbatim copy rather than a parse and rewrite.
const QByteArray kIni = "[General]\nuiVersion=2\nzoom=1.25\n; a comment the store keeps\n";

QString key(AppSettings::Setting s)
{
    return AppSettings::settingName(s);
}

// A file that can't be opened gives a marker text, so that it differs from an empty file.
// valuesOfOtherTypesApplyAsText() expects an empty ini and would otherwise also pass with the ini
// gone.
QByteArray read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed check here returns from this helper only. The failure is recorded, but the calling test
// goes on. The file is closed, and so flushed, when f goes out of scope.
void write(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A stream with an entry count that promises far more than follows.
QByteArray hugeDeclaredCount()
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(AppVariantHashFile::StreamVersion);
    // QDataStream stores a hash as a count followed by key and value pairs. This one announces
    // 2147483647 pairs and then ends after a single key, so a reader that reserves memory by the
    // count is caught out.
    s << quint32(0x7fffffff) << QStringLiteral("AppName");
    return bytes;
}

} // namespace

// QTemporaryDir reports a failure through isValid() alone. When a check fails here QtTest runs
// none of the tests, so none works with an unusable path.
void TstAppSettingsExportImport::initTestCase()
{
    QVERIFY(m_home.isValid());
    coreTestUseHome(m_home.path());
}

void TstAppSettingsExportImport::init()
{
    // Counts up across tests and data rows: the first run gets db1.sqlite with sei1, the next
    // db2.sqlite with sei2. Rows left by an earlier test are therefore never seen.
    static int n = 0;
    writeIni(kIni);
    m_ini = QSharedPointer<AppQSettings>::create(path("settings.ini"));
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(path(QStringLiteral("db%1.sqlite").arg(++n)),
                                                                      QStringLiteral("sei%1").arg(n));
    db->openDatabase();
    m_settings = QSharedPointer<AppSettingsManager>::create(db, nullptr);
    // Two plain values and two passwords. The plain ones must travel through the file, the
    // passwords must not.
    m_settings->setValue(key(AppSettings::LocaleName), QStringLiteral("de"));
    m_settings->setValue(key(AppSettings::SortBy), QStringLiteral("3"));
    m_settings->setValue(key(AppSettings::Http_ProxyPwd), QStringLiteral("s3cret-http"));
    m_settings->setValue(key(AppSettings::Socks5_ProxyPwd), QStringLiteral("s3cret-socks"));
    m_exportImport = QSharedPointer<AppSettingsExportImport>::create(m_ini, m_settings);
}

// Releases in the reverse order of creation: the export object was built from the other two, so it
// goes first.
void TstAppSettingsExportImport::cleanup()
{
    m_exportImport.reset();
    m_settings.reset();
    m_ini.reset();
}

void TstAppSettingsExportImport::writeIni(const QByteArray& bytes)
{
    write(path("settings.ini"), bytes);
}

QByteArray TstAppSettingsExportImport::iniBytes() const
{
    return read(path("settings.ini"));
}

// Exports to a fixed name, so a second call within the run replaces the earlier file.
QByteArray TstAppSettingsExportImport::exportFile()
{
    const AbstractError e = m_exportImport->exportSettings(path("export.dat"));
    // QVERIFY2 leaves its function with a bare return, which doesn't compile in one that returns a
    // QByteArray. The lambda gives it a void function to leave. After a failure the read below
    // still happens.
    [&] { QVERIFY2(!e.isError(), e.description.c_str()); }();
    return read(path("export.dat"));
}

// The identifying entries that the hand-built hashes start from. The bad-file rows alter AppName
// and FormatVersion one at a time and expect a refusal, so both must match exactly.
QVariantHash TstAppSettingsExportImport::header()
{
    return {{"AppName", QStringLiteral("Veltrane")},
            {"FormatName", QStringLiteral("QVariantHash")},
            {"FormatVersion", 1}};
}

// Exports, changes the ini and the table in different ways, then imports and expects the exported
// state back, apart from the password.
void TstAppSettingsExportImport::roundTripRestoresIniAndValues()
{
    const auto before = m_settings->values();
    exportFile();

    writeIni("[General]\nuiVersion=7\n");
    m_settings->setValue(key(AppSettings::LocaleName), QStringLiteral("fr"));
    // init() doesn't set this one, so the comparison with the snapshot also covers a value set
    // after the export and absent from the file: the import has to drop it.
    m_settings->setValue(key(AppSettings::HideDockIcon), QStringLiteral("1"));
    m_settings->setValue(key(AppSettings::Http_ProxyPwd), QStringLiteral("newer"));

    // Created after the setValue() calls above, so it counts signals of the import alone.
    QSignalSpy all(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged);
    const AbstractError e = m_exportImport->importSettings(path("export.dat"));
    QVERIFY2(!e.isError(), e.description.c_str());
    QCOMPARE(iniBytes(), kIni);
    auto expected = before;
    expected[key(AppSettings::Http_ProxyPwd)] = QStringLiteral("newer"); // the file has none: the stored one stays
    QCOMPARE(m_settings->values(), expected);
    // One signal covers the whole import, although several values change.
    QCOMPARE(all.count(), 1);
}

void TstAppSettingsExportImport::exportLeavesPasswordsOut()
{
    const QByteArray bytes = exportFile();
    QVERIFY(!bytes.isEmpty());
    // Searches for each password as plain bytes, as hex digits and as UTF-16 in the host's byte
    // order.
    for (const char* secret : {"s3cret-http", "s3cret-socks"}) {
        QVERIFY(!bytes.contains(secret));
        QVERIFY(!bytes.contains(QString::fromLatin1(secret).toUtf8().toHex()));
        // fromRawData() copies nothing. The temporary QString lives until the end of this full
        // expression, which keeps the bytes valid for contains(); moving the array into a variable
        // would leave it dangling. The 11 characters of s3cret-http make 22 bytes.
        QVERIFY(!bytes.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(QString::fromLatin1(secret).utf16()),
                                                        int(strlen(secret)) * 2)));
    }
    // A byte search can't notice a password stored in some other form, so the file is also decoded
    // and checked by setting name.
    QVariantHash file;
    QVERIFY(AppVariantHashFile::deserialize(bytes, &file));
    const QVariantHash stored = file.value("SettingsHash").toHash();
    for (const QString& secret : AppSettingsExportImport::secretSettings())
        QVERIFY(!stored.contains(secret));
    // Shows that the decoded hash holds real values; an empty one would pass the loop above.
    QCOMPARE(stored.value(key(AppSettings::LocaleName)), QVariant(QStringLiteral("de")));
    QCOMPARE(file.value("SettingsFile").toByteArray(), kIni);
}

void TstAppSettingsExportImport::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A complete, acceptable file. The rows below mostly spoil one thing in it, so a refusal
    // points at that one rule.
    QVariantHash full = header();
    full.insert("SettingsFile", QByteArray("[General]\nx=1\n"));
    // Differs from the "de" that init() stores, so an import that wrongly went through would show
    // in the values.
    full.insert("SettingsHash", QVariantHash{{"LocaleName", QStringLiteral("it")}});
    const QByteArray good = AppVariantHashFile::serialize(full);

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << AppVariantHashFile::serialize(header());
    QTest::newRow("truncated") << good.left(good.size() - 5);
    // The hash itself reads completely here; the refusal has to come from noticing the byte left
    // over.
    QTest::newRow("trailing bytes") << good + "x";
    QTest::newRow("huge declared count") << hugeDeclaredCount();
    QTest::newRow("not a stream") << QByteArray("[General]\nuiVersion=2\n");
    // The copy is taken afresh from full before each change, so the faults don't add up.
    auto other = full;
    other["FormatVersion"] = 2;
    QTest::newRow("format version 2") << AppVariantHashFile::serialize(other);
    other = full;
    other["AppName"] = QStringLiteral("Other");
    QTest::newRow("other app") << AppVariantHashFile::serialize(other);
    other = full;
    other.remove("SettingsHash");
    QTest::newRow("no settings hash") << AppVariantHashFile::serialize(other);
    other = full;
    other.remove("SettingsFile");
    QTest::newRow("no settings file") << AppVariantHashFile::serialize(other);
    other = full;
    // The text is fine but the type is QString, not QByteArray. QVariant would convert it
    // silently, so the type itself has to be checked.
    other["SettingsFile"] = QStringLiteral("[General]");
    QTest::newRow("settings file as text") << AppVariantHashFile::serialize(other);
    other = full;
    other["SettingsHash"] = QVariantList{1, 2};
    QTest::newRow("settings hash as list") << AppVariantHashFile::serialize(other);
    QByteArray stream;
    {
        QDataStream s(&stream, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_0);
        s << full;
    }
    QTest::newRow("another stream version") << stream;
    other = full;
    // This one entry is already as long as the limit, so its key and the other entries push the
    // file over it.
    other["Padding"] = QByteArray(AppSettingsExportImport::MaxFileBytes, 'p');
    QTest::newRow("over 16 MiB") << AppVariantHashFile::serialize(other);
}

// Whatever the fault, the caller gets the same code and category, and neither store nor signal
// shows a trace of the attempt.
void TstAppSettingsExportImport::badFilesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    write(path("bad.dat"), bytes);
    const auto before = m_settings->values();
    QSignalSpy all(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged);

    const AbstractError e = m_exportImport->importSettings(path("bad.dat"));
    QCOMPARE(e.code, 8);
    QCOMPARE(e.category, std::string("GenericError"));
    QCOMPARE(iniBytes(), kIni);
    QCOMPARE(m_settings->values(), before);
    QCOMPARE(all.count(), 0);
}

// Values that aren't strings are turned into text, names the program doesn't know are stored too,
// and stored values absent from the file are removed, except for passwords.
void TstAppSettingsExportImport::valuesOfOtherTypesApplyAsText()
{
    QVariantHash file = header();
    // Present but empty is valid and empties the ini, whereas a file without this entry is
    // refused, as the "no settings file" row shows.
    file.insert("SettingsFile", QByteArray());
    file.insert("SettingsHash", QVariantHash{{key(AppSettings::SortBy), 5},
                                             {key(AppSettings::HideDockIcon), true},
                                             {"SomeFutureSetting", QStringLiteral("kept")}});
    QVERIFY(!AppVariantHashFile::write(path("typed.dat"), file).isError());

    const AbstractError e = m_exportImport->importSettings(path("typed.dat"));
    QVERIFY2(!e.isError(), e.description.c_str());
    QCOMPARE(iniBytes(), QByteArray());
    const auto values = m_settings->values();
    QCOMPARE(values.value(key(AppSettings::SortBy)), QStringLiteral("5"));
    QCOMPARE(values.value(key(AppSettings::HideDockIcon)), QStringLiteral("true"));
    QCOMPARE(values.value("SomeFutureSetting"), QStringLiteral("kept"));
    QVERIFY(!values.contains(key(AppSettings::LocaleName))); // back to its default
    QCOMPARE(values.value(key(AppSettings::Http_ProxyPwd)), QStringLiteral("s3cret-http"));
}

void TstAppSettingsExportImport::shortIniWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("iniSize");
    QTest::addColumn<int>("sizeLimit");
    // 262144 bytes against a limit of 65536. The row after it writes 8192 against 4096.
    QTest::newRow("larger than the write buffer") << 256 * 1024 << 64 * 1024;
    // Fails only when the buffer is flushed.
    QTest::newRow("inside the write buffer") << 8 * 1024 << 4 * 1024;
}

// When the new ini can't be written in full, the old one must survive byte for byte and the table
// must stay as it was.
void TstAppSettingsExportImport::shortIniWriteKeepsOldFile()
{
    QFETCH(int, iniSize);
    QFETCH(int, sizeLimit);
    QVariantHash file = header();
    file.insert("SettingsFile", QByteArray(iniSize, 'z'));
    file.insert("SettingsHash", QVariantHash{{key(AppSettings::LocaleName), QStringLiteral("ja")}});
    // Written before the limit applies, since this file is larger than the ini it carries and
    // would break the limit itself.
    QVERIFY(!AppVariantHashFile::write(path("big.dat"), file).isError());
    const auto before = m_settings->values();

    // The lambda reports through a bool, and the remaining checks wait until the limited call is
    // over. The category tells a failed write from a refused file, which gives GenericError.
    QVERIFY(holdsUnderFileSizeLimit(sizeLimit, [&] {
        const AbstractError e = m_exportImport->importSettings(path("big.dat"));
        return e.isError() && e.category == "QtFileError";
    }));
    QCOMPARE(iniBytes(), kIni);
    // The locale "ja" would appear here if the table were changed despite the failed ini write.
    QCOMPARE(m_settings->values(), before);
}

// A failed export leaves the target as it found it: an old file keeps its contents and a new one
// doesn't appear.
void TstAppSettingsExportImport::exportFailures()
{
    const AbstractError noFolder = m_exportImport->exportSettings(path("missing/export.dat"));
    QCOMPARE(noFolder.category, std::string("QtFileError"));

    write(path("old.dat"), "old contents");
    // Takes away the source of the export. init() writes the file again before the next test.
    QFile::remove(path("settings.ini"));
    const AbstractError noIni = m_exportImport->exportSettings(path("old.dat"));
    QCOMPARE(noIni.category, std::string("QtFileError"));
    QCOMPARE(read(path("old.dat")), QByteArray("old contents"));
    QVERIFY(m_exportImport->exportSettings(path("new.dat")).isError());
    QVERIFY(!QFile::exists(path("new.dat")));
}

// Creates a QCoreApplication, so no display is needed. The include below is required because a
// Q_OBJECT class declared in a .cpp file needs its moc output in the same file.
QTEST_GUILESS_MAIN(TstAppSettingsExportImport)
#include "tst_appsettingsexportimport.moc"
