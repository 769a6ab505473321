/*
 * Answers the generic plug-in questions by passing each on to one shared JsPluginInfo and caching
 * nothing, so once that object is reloaded the new values show here at once.
 */
#include "appjsplugininfo.h"

#include "jsplugininfo.h"

// The getters use the pointer without a check, so info must not be null.
AppJsPluginInfo::AppJsPluginInfo(std::shared_ptr<JsPluginInfo> info) : m_info(std::move(info)) {}

AppJsPluginInfo::~AppJsPluginInfo() = default;

QString AppJsPluginInfo::uuid() const { return m_info->uuid(); }
QString AppJsPluginInfo::name() const { return m_info->name(); }
QString AppJsPluginInfo::version() const { return m_info->version(); }
QString AppJsPluginInfo::description() const { return m_info->description(); }
QUrl AppJsPluginInfo::iconUrl() const { return m_info->iconUrl(); }
QList<DependencyInfo> AppJsPluginInfo::dependencies() const { return m_info->dependencies(); }
QSet<QString> AppJsPluginInfo::permissions() const { return m_info->permissions(); }
QUrl AppJsPluginInfo::updateUrl() const { return m_info->updateUrl(); }
int AppJsPluginInfo::minApiVersion() const { return m_info->minApiVersion(); }
int AppJsPluginInfo::minFeaturesLevel() const { return m_info->minFeaturesLevel(); }
