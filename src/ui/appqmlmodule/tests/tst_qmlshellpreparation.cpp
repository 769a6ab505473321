#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "appmainwindowpreparation.h"
#include "appqmlmodule.h"

// The window's preparation imports Qt's QML modules ahead of the shell: each
// one a shell file imports, and each of them importable.
class TstQmlShellPreparation : public QObject
{
    Q_OBJECT
private slots:
    void preparedModulesAreTheShellsImports();
};

void TstQmlShellPreparation::preparedModulesAreTheShellsImports()
{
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
    QVERIFY(imported.contains(QStringLiteral("QtQuick.Controls")));
    QSet<QString> prepared;
    for (auto it = importLine.globalMatch(QString::fromLatin1(AppMainWindowPreparation::QtModulesImports)); it.hasNext();)
        prepared.insert(it.next().captured(1));
    QCOMPARE(prepared, imported);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QByteArray(AppMainWindowPreparation::QtModulesImports) + "QtObject {}\n", QUrl());
    QVERIFY2(!component.isError(), qPrintable(component.errorString()));
}

QTEST_MAIN(TstQmlShellPreparation)
#include "tst_qmlshellpreparation.moc"
