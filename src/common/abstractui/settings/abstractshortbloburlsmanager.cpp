/*
 * Defines construction and destruction only; derived classes number and answer the requests.
 */
#include "settings/abstractshortbloburlsmanager.h"

AbstractShortBlobUrlsManager::AbstractShortBlobUrlsManager(QObject* parent) : QObject(parent) {}

AbstractShortBlobUrlsManager::~AbstractShortBlobUrlsManager() = default;
