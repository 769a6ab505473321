/*
 * Supplies the fixed texts and the file filter that QML reads.
 */
#include "cppqmluiconfig.h"

CppQmlUiConfig::CppQmlUiConfig(QObject* parent) : QObject(parent) {}

QString CppQmlUiConfig::cdEnterUrlText() const
{
    // Translated in the context of QObject, not of this class.
    return QObject::tr("Enter URL or choose torrent file");
}

QStringList CppQmlUiConfig::cdOpenFileDlgNameFilters() const
{
    return {QStringLiteral("*.torrent")};
}

QString CppQmlUiConfig::ddUrlText() const
{
    return QObject::tr("Drag-and-drop URL or torrent file");
}
