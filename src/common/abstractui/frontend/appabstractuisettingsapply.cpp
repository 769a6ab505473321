/*
 * Copies the sort key and direction from the settings into the downloads model. Changes of all
 * values or a reset apply the sort straight away, while changes of single values are first
 * searched for the two sort settings. All of this waits until the settings are ready, and the
 * switch to ready applies the sort once, which makes up for changes skipped before.
 */
#include "frontend/appabstractuisettingsapply.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "models/abstractuidownloadsmodel.h"

#include <QByteArray>
#include <QMetaEnum>
#include <utility>

namespace {

// The settings are stored under the enumerator's name, so renaming an enumerator changes the key
// that is read.
QString settingsApplyKey(AppSettings::Setting setting)
{
    return QString::fromLatin1(QMetaEnum::fromType<AppSettings::Setting>().valueToKey(setting));
}

} // namespace

AppAbstractUiSettingsApply::AppAbstractUiSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                       QSharedPointer<AbstractUiDownloadsModel> model, bool ready,
                                                       QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_model(std::move(model)), m_ready(ready)
{
    using Self = AppAbstractUiSettingsApply;
    auto* s = m_settings.data();
    connect(s, &QtAppAbstractSettingsManager::allValuesChanged, this, &Self::applySettings);
    connect(s, &QtAppAbstractSettingsManager::settingsResetToDefaults, this, &Self::applySettings);
    connect(s, &QtAppAbstractSettingsManager::valuesChanged, this, &Self::onSettingsValuesChanged);
    if (m_ready)
        applySort();
}

AppAbstractUiSettingsApply::~AppAbstractUiSettingsApply() = default;

void AppAbstractUiSettingsApply::applySort()
{
    bool keyOk = false;
    bool orderOk = false;
    // The flags tell a real 0 from a missing or non-numeric text, which toInt also turns into 0.
    const int key = m_settings->value(settingsApplyKey(AppSettings::SortBy)).toInt(&keyOk, 10);
    const int ascending = m_settings->value(settingsApplyKey(AppSettings::SortAscendingOrder)).toInt(&orderOk, 10);
    // An integer that names no sort key is as unusable as a text.
    if (!keyOk || !orderOk ||
        !AbstractDownloadsSortedPersistentInfos::isValidSortBy(static_cast<AbstractDownloadPersistentInfoSortBy>(key)))
        return;
    AbstractDownloadPersistentInfoSortByPlusOrder sort;
    sort.sortBy = static_cast<AbstractDownloadPersistentInfoSortBy>(key);
    // The model's order runs opposite to the setting: ascending 0 gives order 1, and any other
    // integer gives order 0.
    sort.order = ascending == 0 ? 1 : 0;
    m_model->setSortBy(sort);
}

void AppAbstractUiSettingsApply::applySettings()
{
    if (m_ready)
        applySort();
}

void AppAbstractUiSettingsApply::onSettingsMgrReadyStateChanged(bool isReady)
{
    // A repeated state is ignored, so the model is sorted again only on a real change to ready.
    if (isReady == m_ready)
        return;
    m_ready = isReady;
    if (m_ready)
        applySort();
}

void AppAbstractUiSettingsApply::onSettingsAllValuesChanged(QString source)
{
    Q_UNUSED(source);
    applySettings();
}

void AppAbstractUiSettingsApply::onSettingsValuesChanged(QtStringsPairVector v, QString source)
{
    Q_UNUSED(source);
    if (!m_ready)
        return;
    const QMetaEnum settings = QMetaEnum::fromType<AppSettings::Setting>();
    bool sortChanged = false;
    for (const auto& pair : std::as_const(v)) {
        bool known = false;
        // A name that is no setting yields -1 with known false; the flag keeps that result out of
        // the comparison.
        const int value = settings.keyToValue(pair.first.toLatin1().constData(), &known);
        if (known && (value == AppSettings::SortBy || value == AppSettings::SortAscendingOrder))
            sortChanged = true;
    }
    // Applied after the loop, so a batch that changes both key and direction sorts the model once,
    // with both new values.
    if (sortChanged)
        applySort();
}
