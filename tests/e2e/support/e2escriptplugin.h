#pragma once

#include <QByteArray>
#include <QString>

// An installed script plug-in as an earlier installation left it in the
// user's data folder: its manifest (a media parser in "parser.js") and that
// file. False when a file could not be written.
bool e2eInstallScriptPlugin(const QString& dataDir, const QString& uuid, const QByteArray& parserJs);
// A parser file whose isSupportedSource runs `body`; `top` runs when the file loads.
QByteArray e2eQuestionParser(const QByteArray& body, const QByteArray& top = {});
