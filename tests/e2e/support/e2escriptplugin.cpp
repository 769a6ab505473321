/*
 * Writes a script plug-in into a data folder and builds parser scripts for it. The plug-in gets a
 * folder named after its uuid, and the manifest's scripts entry must name the script file written
 * beside it.
 */
#include "e2escriptplugin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool scriptPluginWrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

bool e2eInstallScriptPlugin(const QString& dataDir, const QString& uuid, const QByteArray& parserJs)
{
    const QString folder = dataDir + QStringLiteral("/plugins/") + uuid;
    const QByteArray manifest = QJsonDocument(QJsonObject{{"uuid", uuid},
                                                          {"name", "Plugin " + uuid},
                                                          {"version", "1.0"},
                                                          {"mediaParser", true},
                                                          {"scripts", QJsonArray{"parser.js"}},
                                                          {"targetApiVersion", 6}})
                                    .toJson();
    return QDir().mkpath(folder) && scriptPluginWrite(folder + QStringLiteral("/manifest.json"), manifest) &&
           scriptPluginWrite(folder + QStringLiteral("/parser.js"), parserJs);
}

QByteArray e2eQuestionParser(const QByteArray& body, const QByteArray& top)
{
    // The body is pasted in as it is, so it has to return its own answer, as "return true;" does.
    // Every parse is rejected, which leaves the support question as the part a test can steer.
    return top + "\nvar msParser = { isSupportedSource: function (url) { " + body +
           " }, supportedSourceCheckPriority: function () { return 10; },"
           " parse: function (r) { return Promise.reject('none'); } };\n";
}
