/*
 * Holds one manifest as plain values that can be copied and moved. Construction reads it at once,
 * from a plug-in folder or from a given text, and the accessors hand out the result. A manifest
 * read only in part can show a uuid and a name while isValid() is false. The list and set
 * accessors return references into the object, so they must not outlive it.
 */
#pragma once

#include "qt/misc/dependencyinfo.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// One plug-in's "manifest.json". Reading never fails loudly: callers test isValid().
class JsPluginInfo
{
public:
    explicit JsPluginInfo(const QString& path);
    // Without a folder, path() and iconUrl() stay empty and reload() does nothing.
    explicit JsPluginInfo(const QByteArray& manifest);
    JsPluginInfo(const JsPluginInfo&) = default;
    JsPluginInfo(JsPluginInfo&&) = default;
    JsPluginInfo& operator=(const JsPluginInfo&) = default;
    JsPluginInfo& operator=(JsPluginInfo&&) = default;
    ~JsPluginInfo() = default;

    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    QString uuid() const { return m_uuid; }
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString version() const { return m_version; }
    QUrl iconUrl() const { return m_iconUrl; }
    QUrl updateUrl() const { return m_updateUrl; }
    const QStringList& scripts() const { return m_scripts; }
    // As written in the manifest, including entries that thisMachineAllowedPaths() leaves out.
    const QStringList& allowedPaths() const { return m_allowedPaths; }
    const QSet<QString>& permissions() const { return m_permissions; }
    const QList<DependencyInfo>& dependencies() const { return m_dependencies; }
    int minApiVersion() const { return m_minApiVersion; }
    int minFeaturesLevel() const { return m_minFeaturesLevel; }
    int targetApiVersion() const { return m_targetApiVersion; }
    bool isMediaSiteParser() const { return m_mediaParser; }
    bool isMediaSitePlaylistParser() const { return m_mediaListParser; }

    // The "%"-entries of allowedPaths with their variables expanded, "/" separated.
    QStringList thisMachineAllowedPaths() const;
    void reload();

    // "%NAME%" references replaced by the environment; unknown ones stay as
    // written; an empty text when the result would not fit 9,999 characters.
    static QString expandEnvironmentReferences(const QString& text);

private:
    // Reads the folder's manifest and passes it to the overload; a file that can't be opened
    // changes nothing.
    void queryInfo();
    void queryInfo(const QByteArray& manifest);

    QString m_path;
    bool m_valid = false;
    QString m_uuid;
    QString m_author;
    QString m_name;
    QString m_description;
    QString m_version;
    bool m_mediaParser = false;
    bool m_mediaListParser = false;
    QStringList m_scripts;
    QSet<QString> m_permissions;
    QList<DependencyInfo> m_dependencies;
    QUrl m_iconUrl;
    QUrl m_updateUrl;
    // These defaults stand unless the manifest gives a whole number above zero.
    int m_minApiVersion = 1;
    int m_minFeaturesLevel = 1;
    int m_targetApiVersion = 5;
    QStringList m_allowedPaths;
};
