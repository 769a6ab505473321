/*
 * Passes the parent to QObject and anchors the abstract class's destructor.
 */
#include "app/qt/qtappsystemdefaultuseragentmanager.h"

QtAppSystemDefaultUserAgentManager::QtAppSystemDefaultUserAgentManager(QObject* parent) : QObject(parent) {}

QtAppSystemDefaultUserAgentManager::~QtAppSystemDefaultUserAgentManager() = default;
