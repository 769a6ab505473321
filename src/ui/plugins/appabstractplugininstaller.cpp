#include "appabstractplugininstaller.h"

AppAbstractPluginInstaller::AppAbstractPluginInstaller(QObject* parent) : QObject(parent) {}
AppAbstractPluginInstaller::~AppAbstractPluginInstaller() = default;
