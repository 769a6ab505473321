/*
 * Captures what the user-actions relay passes on when a user changes a new download. The
 * constructor builds the relay over two tuners, each holding a reference to one of the lists in
 * RecordingUserActions, and every report is appended there as a copy. A test calls `relay` and
 * then reads `settings` and `options` in the order the calls came.
 */
#include "recordinguseractions.h"

#include "inet/qt/download/abstractdownloadpersistentinfotuner.h"
#include "local/downloads/dmappuseractionsmanager.h"

namespace {

class RecordingSettingsTuner : public AbstractDownloadPersistentInfoTuner
{
public:
    explicit RecordingSettingsTuner(QList<RecordingUserActions::SettingsReport>& reports) : m_reports(reports) {}
    // Returns false and leaves the info untouched, so this tuner only listens.
    bool tune(qint64, AbstractDownloadPersistentInfo&, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override
    {
        return false;
    }
    void onUserChangedSettings(qint64 id, const AbstractDownloadPersistentInfo& info,
                               QSharedPointer<CreatingDownloadAccompanyingInfo>&, quint64 fields) override
    {
        m_reports.append({id, info, fields});
    }

private:
    QList<RecordingUserActions::SettingsReport>& m_reports;
};

class RecordingOptionsTuner : public AbstractDownloadTuner
{
public:
    explicit RecordingOptionsTuner(QList<RecordingUserActions::OptionsReport>& reports) : m_reports(reports) {}
    bool tune(AbstractDownload*, QSharedPointer<CreatingDownloadAccompanyingInfo>&) override { return false; }
    void onUserChangedOptions(qint64 id, const Options& options, QSharedPointer<CreatingDownloadAccompanyingInfo>&,
                              bool creatingDownload) override
    {
        m_reports.append({id, options, creatingDownload});
    }

private:
    QList<RecordingUserActions::OptionsReport>& m_reports;
};

} // namespace

// Returns the first entry for the option, or an invalid QVariant if it was not reported. If an
// option is listed twice, the later value is not seen.
QVariant RecordingUserActions::OptionsReport::value(AbstractDownloadOption::Option option) const
{
    for (const auto& [key, value] : options) {
        if (key == option)
            return value;
    }
    return {};
}

RecordingUserActions::RecordingUserActions()
{
    DmAppUserActionsEngine engine;
    engine.postBuildTuners = QSharedPointer<RecordingSettingsTuner>::create(settings);
    engine.optionsTuner = QSharedPointer<RecordingOptionsTuner>::create(options);
    // The second argument is the recent-folders list; with null, this relay has none to report to.
    relay = QSharedPointer<DmAppUserActionsManager>::create(engine, nullptr);
}

RecordingUserActions::~RecordingUserActions() = default;
