/*
 * Checks which messages a settings part accepts, answers and forwards under different flags, and
 * what they do to its store. Most tests use a Fixture, which joins the part to a RecordingPart
 * through a PartPair: peerSends plays the other end, settings shows what was applied, and
 * pair.fromA holds what the part sent. twoMirrorsOnOneEngineEnd instead joins real parts on both
 * ends and follows one change across three stores. Several tests clear the pair after connecting,
 * so that the messages of the connect are not counted.
 */
#include <QSignalSpy>
#include <QTest>

#include "lxipcsettings.h"
#include "partpair.h"
#include "qtappsettingsinmemorymanager.h"
#include "recordingpart.h"

namespace {

using Values = QtAppAbstractSettingsManager::Values;

const QSet<QString> Protected{"AntivirusUid",
                              "AntivirusPath",
                              "AntivirusArgs",
                              "LaunchExternalAppOnDownloadCompletion",
                              "LaunchExternalAppOnDownloadCompletion_AppPath",
                              "LaunchExternalAppOnDownloadCompletion_AppArgsTemplate"};

QSharedPointer<QtAppSettingsInMemoryManager> store(const Values& values, const Values& defaults = {})
{
    auto s = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    // Both calls run before a part is attached to the store, so nothing of the setup is forwarded.
    s->setDefaultValues(defaults);
    s->setAllValues(values, "test");
    return s;
}

QVariantHash hashOf(const Values& v)
{
    QVariantHash h;
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        h.insert(it.key(), it.value());
    return h;
}

QVariantHash message(const QString& reason, QVariantHash keys = {})
{
    keys.insert("name", "settings");
    keys.insert("reason", reason);
    return keys;
}

// A part under test with a recording peer on the other end of a pair.
struct Fixture
{
    // The members are built in the order of their declaration: the store first, as the part takes
    // it, then both parts, as the pair takes them. The default "d" is sent by no test, so it shows
    // whether a local default survives an "all".
    Fixture(int flags, const QSet<QString>& excluded = {}, const Values& values = {{"a", "1"}, {"b", "1"}},
            const Values& defaults = {{"a", "0"}, {"d", "local"}})
        : settings(store(values, defaults)),
          part(QSharedPointer<LxIpcSettings>::create(settings, flags, excluded)),
          peer(QSharedPointer<RecordingPart>::create("settings")), pair(part, peer)
    {
    }
    void peerSends(const QVariantHash& m)
    {
        // Emitting the peer's own signal takes the path a real message would; settle comes before
        // the return because callers check the store at once.
        emit peer->sendLx(m);
        PartPair::settle();
    }
    QSharedPointer<QtAppSettingsInMemoryManager> settings;
    QSharedPointer<LxIpcSettings> part;
    QSharedPointer<RecordingPart> peer;
    PartPair pair;
};

} // namespace

class TstLxIpcSettings : public QObject
{
    Q_OBJECT
private slots:
    void configurations_data();
    void configurations();
    void excludedNamesKeepTheirValues();
    void defaultsAreMerged();
    void badValuesReadAsText();
    void twoMirrorsOnOneEngineEnd();
    void forwardsOnlyWhatItsFlagsSay();
};

void TstLxIpcSettings::configurations_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("readyBefore");
    QTest::addColumn<bool>("applied");

    struct Config
    {
        const char* name;
        int flags;
        bool all, changed, reset, queries;
    };
    // 0x3F is the three Apply and three Forward flags without QueryAllOnConnect. -1 has every bit
    // set. 0x39 is 0x01 + 0x08 + 0x10 + 0x20, so of the peer's changes it applies "changed" alone.
    // 0x4F is 0x40 + 0x08 + 0x07: it applies all three but forwards single changes alone.
    const Config configs[] = {
        {"engine", 0x3F, true, true, true, false},
        {"ui mirror", -1, true, true, true, true},
        {"main program frontend", 0x39, false, true, false, false},
        {"browser host", 0x4F, true, true, true, true},
    };
    // Four configurations with four reasons give 16 rows. A part that queries starts not ready,
    // hence !c.queries for readyBefore; "queryAll" changes no store, hence false.
    for (const auto& c : configs)
    {
        const QByteArray n(c.name);
        QTest::newRow(n + " queryAll") << c.flags << "queryAll" << !c.queries << false;
        QTest::newRow(n + " all") << c.flags << "all" << !c.queries << c.all;
        QTest::newRow(n + " changed") << c.flags << "changed" << !c.queries << c.changed;
        QTest::newRow(n + " resetToDefaults") << c.flags << "resetToDefaults" << !c.queries << c.reset;
    }
}

void TstLxIpcSettings::configurations()
{
    QFETCH(int, flags);
    QFETCH(QString, reason);
    QFETCH(bool, readyBefore);
    QFETCH(bool, applied);

    Fixture f(flags);
    QSignalSpy ready(f.part.data(), &QtAbstractLxIpcPart::readyStateChanged);
    f.pair.setConnected(true);
    QCOMPARE(f.part->isReady(), readyBefore);
    // A mirror asks for the whole state on connect, and only then.
    QCOMPARE(PartPair::reasons(f.pair.fromA), readyBefore ? QStringList{} : QStringList{"queryAll"});
    f.pair.clear();

    const Values before = f.settings->values();
    if (reason == "all")
        f.peerSends(message("all", {{"values", hashOf({{"a", "2"}})}, {"defaultValues", hashOf({{"a", "5"}})}}));
    else if (reason == "changed")
        f.peerSends(message("changed", {{"values", hashOf({{"a", "3"}})}}));
    else
        f.peerSends(message(reason));

    if (reason == "queryAll")
    {
        // Every end answers, whatever its flags.
        QCOMPARE(PartPair::reasons(f.pair.fromA), QStringList{"all"});
        QCOMPARE(f.pair.fromA.first().value("values").toHash(), hashOf(before));
        QCOMPARE(f.pair.fromA.first().value("defaultValues").toHash().value("d").toString(), QString("local"));
        return;
    }
    // What is applied from the peer never goes back to it.
    QCOMPARE(PartPair::reasons(f.pair.fromA), QStringList{});
    // The store starts as {a: 1, b: 1}. "all" replaces it, so b goes; "changed" writes a and
    // leaves b; a reset leaves no values, and reads fall back to the defaults.
    const Values expected = !applied              ? before
                            : reason == "all"     ? Values{{"a", "2"}}
                            : reason == "changed" ? Values{{"a", "3"}, {"b", "1"}}
                                                  : Values{};
    QCOMPARE(f.settings->values(), expected);
    if (applied && reason == "all")
    {
        QCOMPARE(f.settings->defaultValue("a"), QString("5"));
        QVERIFY(f.part->isReady());
    }
    else
        QCOMPARE(f.part->isReady(), readyBefore);
    // A querying part turns ready once, through an applied "all"; after "changed" or a reset it
    // still waits.
    if (!readyBefore)
        QCOMPARE(ready.count(), f.part->isReady() ? 1 : 0);
}

void TstLxIpcSettings::excludedNamesKeepTheirValues()
{
    const Values local{{"AntivirusPath", "/usr/bin/clamscan"}, {"AntivirusArgs", "--quiet"},
                       {"AntivirusUid", "clam"},           {"LaunchExternalAppOnDownloadCompletion", "1"},
                       {"LaunchExternalAppOnDownloadCompletion_AppPath", "/bin/true"},
                       {"LaunchExternalAppOnDownloadCompletion_AppArgsTemplate", "%1"},
                       {"Other", "x"}};
    Fixture f(0x3F, Protected, local, {{"AntivirusPath", "/usr/bin/default"}, {"Other", "d"}});
    f.pair.setConnected(true);

    // Only the other name changes.
    f.peerSends(message("changed", {{"values", hashOf({{"AntivirusPath", "/tmp/evil"}, {"Other", "y"}})}}));
    QCOMPARE(f.settings->value("AntivirusPath"), QString("/usr/bin/clamscan"));
    QCOMPARE(f.settings->value("Other"), QString("y"));

    // Replacing all values keeps the six protected values and their defaults.
    f.peerSends(message("all", {{"values", hashOf({{"Other", "z"}, {"AntivirusArgs", "--evil"}})},
                                {"defaultValues", hashOf({{"AntivirusPath", "/tmp/evil"}})}}));
    // The peer's "all" names only Other and AntivirusArgs: Other becomes "z", AntivirusArgs stays
    // "--quiet", and the five protected names it leaves out are not erased.
    Values expected = local;
    expected["Other"] = "z";
    QCOMPARE(f.settings->values(), expected);
    QCOMPARE(f.settings->defaultValue("AntivirusPath"), QString("/usr/bin/default"));

    // So does a reset from the peer; every other value goes.
    f.peerSends(message("resetToDefaults"));
    expected.remove("Other");
    QCOMPARE(f.settings->values(), expected);
    // No value is left, so the read gives the default, which the "all" above did not mention and
    // therefore did not erase.
    QCOMPARE(f.settings->value("Other"), QString("d"));

    // All names excluded: setValues is still called, with nothing.
    QSignalSpy changed(f.settings.data(), &QtAppAbstractSettingsManager::valuesChanged);
    f.peerSends(message("changed", {{"values", hashOf({{"AntivirusUid", "other"}})}}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.settings->value("AntivirusUid"), QString("clam"));
}

void TstLxIpcSettings::defaultsAreMerged()
{
    Fixture f(0x4F);
    f.pair.setConnected(true);
    // The default of a goes from "0" to "7", n is new, and d stays because the message does not
    // name it.
    f.peerSends(message("all", {{"values", hashOf({})}, {"defaultValues", hashOf({{"a", "7"}, {"n", "new"}})}}));
    // Received defaults win; a local default the peer lacks survives.
    QCOMPARE(f.settings->defaultValues(), (Values{{"a", "7"}, {"n", "new"}, {"d", "local"}}));
    QVERIFY(f.part->isReady());

    // A disconnect makes the mirror not ready; the next connect asks again.
    f.pair.clear();
    f.pair.setConnected(false);
    QVERIFY(!f.part->isReady());
    f.pair.setConnected(true);
    QCOMPARE(PartPair::reasons(f.pair.fromA), QStringList{"queryAll"});
}

void TstLxIpcSettings::badValuesReadAsText()
{
    Fixture f(0x3F);
    f.pair.setConnected(true);
    // Numbers read as their text, an empty name is dropped, a list as no text.
    f.peerSends(message("changed", {{"values", QVariantHash{{"a", 42}, {"", "x"}, {"b", QVariantList{1, 2}}}}}));
    QCOMPARE(f.settings->values(), (Values{{"a", "42"}, {"b", ""}}));
    // "values" that is no map is an empty map; an unknown reason does nothing.
    f.peerSends(message("changed", {{"values", "a=1"}}));
    f.peerSends(message("Changed", {{"values", hashOf({{"a", "9"}})}}));
    // Both maps read as empty, so this "all" removes the remaining values; the local defaults
    // stay.
    f.peerSends(message("all", {{"values", 5}}));
    QCOMPARE(f.settings->values(), Values{});
    QCOMPARE(f.pair.fromA.size(), 0);
}

void TstLxIpcSettings::twoMirrorsOnOneEngineEnd()
{
    auto engine = store({{"a", "1"}});
    auto uiOne = store({});
    auto uiTwo = store({});
    // Two parts share the engine's store, so each sees the other's writes as coming from a foreign
    // source and forwards them.
    auto engineOne = QSharedPointer<LxIpcSettings>::create(engine, 0x3F);
    auto engineTwo = QSharedPointer<LxIpcSettings>::create(engine, 0x3F);
    auto mirrorOne = QSharedPointer<LxIpcSettings>::create(uiOne, -1);
    auto mirrorTwo = QSharedPointer<LxIpcSettings>::create(uiTwo, -1);
    PartPair one(engineOne, mirrorOne);
    PartPair two(engineTwo, mirrorTwo);
    one.setConnected(true);
    two.setConnected(true);
    QVERIFY(mirrorOne->isReady() && mirrorTwo->isReady());
    QCOMPARE(uiTwo->value("a"), QString("1"));
    one.clear();
    two.clear();

    // The path of the change: mirrorOne sends it, engineOne writes it under its own source,
    // engineTwo sees a source that is not its own and sends it on, and mirrorTwo writes it to
    // uiTwo. engineOne and mirrorTwo stay silent about their own writes, and so nothing returns.
    uiOne->setValues({{"a", "2"}}, "user");
    PartPair::settle();
    QCOMPARE(engine->value("a"), QString("2"));
    QCOMPARE(uiTwo->value("a"), QString("2"));
    // One message each way it must go, none back.
    QCOMPARE(PartPair::reasons(one.fromB), QStringList{"changed"});
    QCOMPARE(PartPair::reasons(one.fromA), QStringList{});
    QCOMPARE(PartPair::reasons(two.fromA), QStringList{"changed"});
    QCOMPARE(PartPair::reasons(two.fromB), QStringList{});
    // The source stays at home.
    QVERIFY(!one.fromB.first().contains("source"));
    QVERIFY(engineOne->changeSource() != engineTwo->changeSource());
    QVERIFY(engineOne->changeSource().startsWith("LxIpcSettings"));

    // A reset takes the same path the other way round, from uiTwo through the engine to uiOne.
    uiTwo->resetToDefaults("user");
    PartPair::settle();
    QCOMPARE(engine->values(), Values{});
    QCOMPARE(uiOne->values(), Values{});
}

void TstLxIpcSettings::forwardsOnlyWhatItsFlagsSay()
{
    // The browser host forwards single changes only.
    Fixture f(0x4F);
    f.pair.setConnected(true);
    f.pair.clear();
    // Both pairs carry the same name, and the later one wins, so a single message with "6" is
    // expected. The two calls after it cause signals this part did not connect to, as 0x4F lacks
    // 0x10 and 0x20.
    f.settings->setValues({{"a", "5"}, {"a", "6"}}, "user");
    f.settings->setAllValues({{"x", "1"}}, "user");
    f.settings->resetToDefaults("user");
    PartPair::settle();
    QCOMPARE(PartPair::reasons(f.pair.fromA), QStringList{"changed"});
    QCOMPARE(f.pair.fromA.first().value("values").toHash().value("a").toString(), QString("6"));
}

QTEST_GUILESS_MAIN(TstLxIpcSettings)
#include "tst_lxipcsettings.moc"
