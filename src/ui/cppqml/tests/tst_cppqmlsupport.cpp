#include <QTest>

#include "cppqmlappthirdpartylibsinfos.h"
#include "cppqmlknownantiviruses.h"
#include "cppqmlplugins.h"
#include "qt/misc/antivirus/qtknownantivirusesmanager.h"

class TstCppQmlSupport : public QObject
{
    Q_OBJECT
private slots:
    void antivirusesByUid();
    void pluginsWithoutManagerAreNull();
    void thirdPartyLibraries();
};

void TstCppQmlSupport::antivirusesByUid()
{
    CppQmlKnownAntiviruses antiviruses(QSharedPointer<QtKnownAntivirusesManager>::create(false));
    const QStringList uids = antiviruses.uids();
    QVERIFY(uids.contains("ClamAV"));
    for (const QString& uid : uids)
        QVERIFY2(!antiviruses.antivirusDisplayName(uid).isEmpty(), qPrintable(uid));
    QCOMPARE(antiviruses.antivirusDisplayName("ClamAV"), QString("ClamAV"));
    QCOMPARE(antiviruses.antivirusDisplayName("no such scanner"), QString());

    CppQmlKnownAntiviruses none(nullptr);
    QVERIFY(none.uids().isEmpty());
    QCOMPARE(none.antivirusDisplayName("ClamAV"), QString());
}

void TstCppQmlSupport::pluginsWithoutManagerAreNull()
{
    CppQmlPlugins plugins;
    for (const char* name : {"model", "mgr", "depsInstaller", "updateMgr"})
        QVERIFY2(plugins.property(name).value<QObject*>() == nullptr, name);
}

void TstCppQmlSupport::thirdPartyLibraries()
{
    CppQmlAppThirdPartyLibsInfos infos(
        {{"libcurl", "7.88", QUrl("https://curl.se"), "curl license", QUrl("https://curl.se/docs/copyright.html")}});
    QCOMPARE(infos.size(), 4);
    QCOMPARE(infos.displayName(0), QString("Qt"));
    QCOMPARE(infos.displayVersion(0), QString::fromLatin1(qVersion()));
    QCOMPARE(infos.displayName(1), QString("OpenSSL"));
    QVERIFY(!infos.displayVersion(1).isEmpty());
    QCOMPARE(infos.displayName(3), QString("libcurl"));
    QCOMPARE(infos.licenseUrl(3), QUrl("https://curl.se/docs/copyright.html"));
    for (int index : {-1, 4, 100}) {
        QVERIFY(infos.displayName(index).isEmpty());
        QVERIFY(infos.url(index).isEmpty());
        QVERIFY(infos.licenseDisplayName(index).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TstCppQmlSupport)
#include "tst_cppqmlsupport.moc"
