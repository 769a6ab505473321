/*
 * Checks the two steps that warm up the QML engine before the shell loads. One test compares the
 * prepared import list with the imports found in the shell's own files, the other runs the files
 * preloader over small files, first to its end and then stopped at once.
 */
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "appmainwindowpreparation.h"
#include "appqmlfilespreloader.h"
#include "appqmlmodule.h"

// The window's preparation imports Qt's QML modules ahead of the shell: each
// one a shell file imports, and each of them importable.
class TstQmlShellPreparation : public QObject
{
    Q_OBJECT
private slots:
    void preparedModulesAreTheShellsImports();
    void filesLoadOneAfterAnotherUntilStopped();
};

void TstQmlShellPreparation::preparedModulesAreTheShellsImports()
{
    // Captures the module name without version or alias: "import QtQuick.Controls as C" gives
    // "QtQuick.Controls". Imports of quoted folders do not match.
    const QRegularExpression importLine(QStringLiteral("^import\\s+((Qt|QtQml|QtQuick)[\\w.]*)"),
                                        QRegularExpression::MultilineOption);
    QSet<QString> imported;
    for (const QString& name : AppQmlModule::shellFiles()) {
        if (!name.endsWith(QLatin1String(".qml")))
            continue;
        QFile file(QStringLiteral(":/qml_ui/") + name);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = importLine.globalMatch(text); it.hasNext();)
            imported.insert(it.next().captured(1));
    }
    // Guards the comparison below, which two empty sets would pass if the files or the pattern
    // gave nothing.
    QVERIFY(imported.contains(QStringLiteral("QtQuick.Controls")));
    QSet<QString> prepared;
    for (auto it = importLine.globalMatch(QString::fromLatin1(AppMainWindowPreparation::QtModulesImports)); it.hasNext();)
        prepared.insert(it.next().captured(1));
    // Equal both ways: a module new in a shell file must join the prepared list, and one no file
    // imports any more must leave it.
    QCOMPARE(prepared, imported);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Imports alone are not a QML document, so a root object follows them.
    component.setData(QByteArray(AppMainWindowPreparation::QtModulesImports) + "QtObject {}\n", QUrl());
    QVERIFY2(!component.isError(), qPrintable(component.errorString()));
}

// The preloader keeps one file loading at a time (a real load meanwhile waits
// for that one at most), goes past a file that fails, and loads nothing after
// stop() but the file already loading.
void TstQmlShellPreparation::filesLoadOneAfterAnotherUntilStopped()
{
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const char* name : {"A.qml", "Broken.qml", "B.qml", "C.qml"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The missing value after "width:" is a syntax error, so this file fails to load.
        file.write(QByteArray(name) == "Broken.qml" ? "import QtQuick\nItem { width: }\n"
                                                    : "import QtQuick\nItem { width: 10 }\n");
        urls.append(QUrl::fromLocalFile(file.fileName()));
    }
    QQmlEngine engine;
    AppQmlFilesPreloader all(&engine, urls);
    QSignalSpy finished(&all, &AppQmlFilesPreloader::finished);
    // No event loop has run yet, so nothing may count as loaded.
    QVERIFY(!all.isFinished());
    QCOMPARE(all.loadedCount(), 0);
    QVERIFY(finished.wait(5000));
    // The count includes the failed file: 4 are done, of which 3 are ready below.
    QCOMPARE(all.loadedCount(), 4);
    QVERIFY(all.isFinished());
    const auto components = all.findChildren<QQmlComponent*>();
    QCOMPARE(components.size(), 4);
    QCOMPARE(std::count_if(components.cbegin(), components.cend(), [](QQmlComponent* c) { return c->isReady(); }), 3);

    // A new engine, since the first one already holds these files in its type cache.
    QQmlEngine other;
    AppQmlFilesPreloader stopped(&other, urls);
    // Stopped before events run: the file begun by the constructor still completes, which gives 1,
    // and finished is emitted all the same.
    stopped.stop();
    QSignalSpy stoppedFinished(&stopped, &AppQmlFilesPreloader::finished);
    QVERIFY(stoppedFinished.wait(5000));
    QCOMPARE(stopped.loadedCount(), 1);
    QCOMPARE(stopped.findChildren<QQmlComponent*>().size(), 1);
}

QTEST_MAIN(TstQmlShellPreparation)
#include "tst_qmlshellpreparation.moc"
