/*
 * Tests how the antivirus managers find their command line program and build its arguments,
 * without a real registry or installation. An in-memory registry reader supplies the values, and a
 * temporary directory holds stub programs, either under a faked Program Files folder or at paths
 * named by registry values. Tests fill the reader, construct managers on it and compare the
 * executable path, availability and arguments. Other tests construct managers without a reader to
 * cover fixed argument lists and the case where nothing is installed.
 */
#include "qt/misc/antivirus/programfilesfolder.h"
#include "qt/misc/antivirus/qtabstractregistryvaluesreader.h"
#include "qt/misc/antivirus/qthuorongantivirusmanager.h"
#include "qt/misc/antivirus/qtkasperskyantivirusmanager.h"
#include "qt/misc/antivirus/qtknownantivirusesmanager.h"
#include "qt/misc/antivirus/qtnortonantivirusmanager.h"
#include "qt/misc/antivirus/qtwindowsdefenderantivirusmanager.h"
#include "testscripts.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
// Registry values given by the test; keys exist once named.
class FakeRegistryReader : public QtAbstractRegistryValuesReader
{
public:
    void addKey(Root root, const QString& key) { keys.insert(keyName(root, key)); }
    void setDword(Root root, const QString& key, const QString& name, quint32 v)
    {
        // Stored as four bytes, lowest first, whatever the host's byte order: 2 becomes 02 00 00
        // 00.
        QByteArray data(4, 0);
        qToLittleEndian(v, data.data());
        setValue(root, key, name, {DwordValue, data});
    }
    void setString(Root root, const QString& key, const QString& name, const QString& text, bool withNul = true)
    {
        // Two bytes per UTF-16 unit: "ab" takes 4 bytes, or 6 with the terminating NUL, which is
        // itself two zero bytes. The byte array copies the text, so the string may go away
        // afterwards.
        QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (withNul)
            data.append(2, '\0');
        setValue(root, key, name, {StringValue, data});
    }
    void setValue(Root root, const QString& key, const QString& name, const Value& v)
    {
        // Adding the key along with the value keeps keyExists and value in agreement. An empty
        // name is allowed and stands for the key's default value.
        addKey(root, key);
        values.insert(keyName(root, key) + QLatin1Char('|') + name, v);
    }

    bool keyExists(Root root, const QString& key) const override { return keys.contains(keyName(root, key)); }
    Value value(Root root, const QString& key, const QString& name, int maxBytes) const override
    {
        const Value v = values.value(keyName(root, key) + QLatin1Char('|') + name);
        // A value larger than the caller's limit is not cut short; the caller gets the same empty
        // Value as for one that was not set.
        return v.data.size() > maxBytes ? Value() : v;
    }

private:
    // The root number in front keeps equal key paths under different roots apart.
    static QString keyName(Root root, const QString& key) { return QString::number(root) + key; }
    QSet<QString> keys;
    QHash<QString, Value> values;
};

const QString kDefenderPolicy = QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows Advanced Threat Protection");
const QString kDefenderService = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\WinDefend");
const QString kKasperskyKey = QStringLiteral("AVP\\shell\\open\\command");
const QString kNortonKey = QStringLiteral("Applications\\NortonSecurity.exe");

// Program Files for the duration of a test.
struct ProgramFilesEnv
{
    // The variable is removed at the end of the scope, not set back to an earlier value.
    explicit ProgramFilesEnv(const QByteArray& value) { qputenv("programw6432", value); }
    ~ProgramFilesEnv() { qunsetenv("programw6432"); }
};
} // namespace

class TestAntivirusScanners : public QObject
{
    Q_OBJECT
private slots:
    void argumentTables()
    {
        QtWindowsDefenderAntivirusManager defender;
        QCOMPARE(defender.uid(), QStringLiteral("Windows Defender Antivirus"));
        // The path stays one list element without added quotes, even though it contains a space.
        QCOMPARE(defender.arguments("C:/My Files/a.zip"),
                 (QStringList{"-scan", "-scantype", "3", "-File", "C:/My Files/a.zip"}));
        QtNortonAntivirusManager norton;
        QCOMPARE(norton.uid(), QStringLiteral("Norton"));
        // Here the single argument is the path plus one trailing space.
        QCOMPARE(norton.arguments("C:/My Files/a.zip"), QStringList{"C:/My Files/a.zip "});
        QtHuorongAntivirusManager huorong;
        QCOMPARE(huorong.uid(), QStringLiteral("Huorong Internet Security"));
        QCOMPARE(huorong.arguments("/d/it's a.iso"), (QStringList{"-s", "/d/it's a.iso"}));
        QCOMPARE(QtKasperskyAntivirusManager().uid(), QStringLiteral("Kaspersky Anti-Virus"));
    }

    void nothingIsFoundWithoutRegistryOrProgramFiles()
    {
        // Both variables have to go, as either could supply a folder. The plain lookup then
        // returns an empty string, while the other one falls back to a fixed path.
        qunsetenv("programw6432");
        qunsetenv("programfiles");
        QVERIFY(programFilesFolder().isEmpty());
        QCOMPARE(programFilesFolderOrDefault(), QStringLiteral("C:/Program Files"));
        QVERIFY(!QtWindowsDefenderAntivirusManager().isAvailable());
        QtKasperskyAntivirusManager kaspersky;
        QVERIFY(!kaspersky.isAvailable());
        QVERIFY(kaspersky.executablePath().isEmpty());
        // Without the registry key the template is the path alone; once the key exists it also has
        // the word "scan", as a later test shows.
        QCOMPARE(kaspersky.argumentsTemplate(), QStringLiteral("%path%"));
        QVERIFY(!QtNortonAntivirusManager().isAvailable());
        QtHuorongAntivirusManager huorong;
        // This path is built from the default folder, so it is filled in even with nothing
        // installed; availability has to depend on the file itself.
        QCOMPARE(huorong.executablePath(), QStringLiteral("C:/Program Files/Huorong/Sysdiag/bin/HipsMain.exe"));
        QVERIFY(!huorong.isAvailable());

        // Looking up a uid has to give a null result for each of these scanners, since none is
        // present.
        QtKnownAntivirusesManager known(true);
        for (const QString& uid : {"Windows Defender Antivirus", "Kaspersky Anti-Virus", "Norton",
                                   "Huorong Internet Security", "Avast! Antivirus", "ESET Security"})
            QVERIFY2(!known.antivirus(uid), qPrintable(uid));
    }

    void defenderFollowsPolicyAndService_data()
    {
        // In the two number columns -1 means that the value is not written at all, which differs
        // from a stored 0.
        QTest::addColumn<int>("passiveMode");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("programExists");
        QTest::addColumn<bool>("available");
        QTest::newRow("passive mode beats an existing program") << 1 << 2 << true << false;
        QTest::newRow("automatic start, program there") << 0 << 2 << true << true;
        QTest::newRow("automatic start, no program") << 0 << 2 << false << false;
        QTest::newRow("on demand") << -1 << 3 << true << false;
        QTest::newRow("disabled") << -1 << 4 << true << false;
        // With neither value in the registry, the existing program alone makes the scanner
        // available.
        QTest::newRow("no values decide nothing") << -1 << -1 << true << true;
    }

    void defenderFollowsPolicyAndService()
    {
        QFETCH(int, passiveMode);
        QFETCH(int, start);
        QFETCH(bool, programExists);
        QFETCH(bool, available);
        QTemporaryDir dir;
        // Set before the manager is constructed, so that its Program Files lookup lands in the
        // temporary directory.
        ProgramFilesEnv env(QFile::encodeName(dir.path()));
        if (programExists) {
            QDir().mkpath(dir.filePath("Windows Defender"));
            writeScript(dir.filePath("Windows Defender"), "MpCmdRun.exe", "exit 0");
        }
        auto reader = QSharedPointer<FakeRegistryReader>::create();
        // A skipped call leaves the key missing as well as the value, because the fake reader
        // creates keys only when something is stored under them.
        if (passiveMode >= 0)
            reader->setDword(QtAbstractRegistryValuesReader::LocalMachine, kDefenderPolicy, "ForceDefenderPassiveMode",
                             passiveMode);
        if (start >= 0)
            reader->setDword(QtAbstractRegistryValuesReader::LocalMachine, kDefenderService, "Start", start);
        QtWindowsDefenderAntivirusManager defender(reader);
        // The path is expected in each row, also where no program was written; only availability
        // depends on the file.
        QCOMPARE(defender.executablePath(), dir.filePath("Windows Defender/MpCmdRun.exe"));
        QCOMPARE(defender.isAvailable(), available);
    }

    void registeredProgramFinders()
    {
        QTemporaryDir dir;
        const QString kasperskyFolder = dir.filePath("Kaspersky Lab/AVP 21");
        const QString nortonFolder = dir.filePath("Norton Security/Engine");
        QDir().mkpath(kasperskyFolder);
        QDir().mkpath(nortonFolder);
        // The registry below names avp.exe, while only avp.com exists: the registered program
        // serves to find the folder, and the scanner's command line tool is taken from there. The
        // other finder goes from NortonSecurity.exe to navw32.exe in the same way.
        writeScript(kasperskyFolder, "avp.com", "exit 0");
        writeScript(nortonFolder, "navw32.exe", "exit 0");
        const auto root = QtAbstractRegistryValuesReader::ClassesRoot;

        auto reader = QSharedPointer<FakeRegistryReader>::create();
        // Only %1 is replaced, so the value ends in a literal "%2", as a shell command does. The
        // quotes mark where the program path ends, since the folder names contain spaces.
        reader->setString(root, kKasperskyKey, QString(), QStringLiteral("\"%1/avp.exe\" \"%2\"").arg(kasperskyFolder));
        reader->setString(root, kNortonKey, "TaskbarGroupIcon", QStringLiteral("%1/NortonSecurity.exe").arg(nortonFolder));
        QtKasperskyAntivirusManager kaspersky(reader);
        QCOMPARE(kaspersky.executablePath(), kasperskyFolder + "/avp.com");
        QVERIFY(kaspersky.isAvailable());
        // The template is split into arguments without splitting the path, so the space in "My
        // Files" survives.
        QCOMPARE(kaspersky.arguments("/d/My Files/a.zip"), (QStringList{"scan", "/d/My Files/a.zip"}));
        QtNortonAntivirusManager norton(reader);
        QCOMPARE(norton.executablePath(), nortonFolder + "/navw32.exe");
        QVERIFY(norton.isAvailable());

        // A value without its NUL names no program, yet the key sets the template.
        auto broken = QSharedPointer<FakeRegistryReader>::create();
        broken->setString(root, kKasperskyKey, QString(), QStringLiteral("\"%1/avp.exe\"").arg(kasperskyFolder), false);
        QtKasperskyAntivirusManager noProgram(broken);
        QVERIFY(noProgram.executablePath().isEmpty());
        QVERIFY(!noProgram.isAvailable());
        QCOMPARE(noProgram.argumentsTemplate(), QStringLiteral("scan %path%"));
        // An odd byte count or a value of another type are no command either.
        broken->setValue(root, kNortonKey, "TaskbarGroupIcon", {QtAbstractRegistryValuesReader::StringValue, "abc"});
        QVERIFY(QtNortonAntivirusManager(broken).executablePath().isEmpty());
        // Replaces the three-byte string from before. A DWORD has four bytes, an even count, so
        // here only the type can rule the value out.
        broken->setDword(root, kNortonKey, "TaskbarGroupIcon", 7);
        QVERIFY(QtNortonAntivirusManager(broken).executablePath().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAntivirusScanners)
#include "tst_antivirusscanners.moc"
