/*
 * Gives the module interface its constructor and destructor; derived classes supply the values.
 */
#include "settings/abstractuidownloadmodule.h"

AbstractUiDownloadModule::AbstractUiDownloadModule(QObject* parent) : QObject(parent) {}

AbstractUiDownloadModule::~AbstractUiDownloadModule() = default;
