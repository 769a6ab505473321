/*
 * Defines just the constructor and destructor; the file work is left to subclasses.
 */
#include "files/abstractuifilesops.h"

AbstractUiFilesOps::AbstractUiFilesOps(QObject* parent) : QObject(parent) {}

AbstractUiFilesOps::~AbstractUiFilesOps() = default;
