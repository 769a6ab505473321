/*
 * Keeps a copy of one conversion result and shows it to QML, building the file list anew at each
 * call and announcing all properties with one signal.
 */
#include "download/abstractuidownloadinfo3convertresult.h"

#include <QVariantMap>

AbstractUiDownloadInfo3ConvertResult::AbstractUiDownloadInfo3ConvertResult(QObject* parent) : QObject(parent)
{
}

AbstractUiDownloadInfo3ConvertResult::~AbstractUiDownloadInfo3ConvertResult() = default;

QVariantList AbstractUiDownloadInfo3ConvertResult::files() const
{
    QVariantList result;
    result.reserve(m_result.files.size());
    for (const auto& file : m_result.files)
        result.append(QVariantMap{{QStringLiteral("path"), file.path}, {QStringLiteral("size"), qlonglong(file.size)}});
    return result;
}

void AbstractUiDownloadInfo3ConvertResult::update(const ConvertResult& result)
{
    // An equal result stays silent, so QML does not rebuild the list for nothing.
    if (m_result == result)
        return;
    m_result = result;
    emit changed();
}
