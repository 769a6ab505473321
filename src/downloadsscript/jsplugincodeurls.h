#pragma once

#include "app/qt/abstracterror.h"

#include <QList>
#include <QUrl>

class JsPluginInfo;

// The local-file URLs of a plug-in's script entries. Only relative entries that
// stay inside the plug-in folder, links followed, are code: anything else would
// run code the plug-in folder does not hold. The first refused entry gives
// ("GenericError", 9) naming it, and no URL.
QList<QUrl> jsPluginCodeUrls(const JsPluginInfo& plugin, AbstractError* error);
