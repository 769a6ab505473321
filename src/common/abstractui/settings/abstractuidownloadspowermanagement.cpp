/*
 * Provides construction and destruction; derived classes hold the flag and handle the user's
 * answer.
 */
#include "settings/abstractuidownloadspowermanagement.h"

AbstractUiDownloadsPowerManagement::AbstractUiDownloadsPowerManagement(QObject* parent) : QObject(parent) {}

AbstractUiDownloadsPowerManagement::~AbstractUiDownloadsPowerManagement() = default;
