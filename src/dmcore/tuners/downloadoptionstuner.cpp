/*
 * Copies stored default options onto a download that is not yet final, and writes options chosen
 * during creation back to the same defaults manager. The two methods share only that manager, so a
 * choice made for one download reaches the next one through it.
 */
#include "tuners/downloadoptionstuner.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"

#include <QMetaEnum>

namespace {

// In declaration order, read once from the meta data.
const QList<AbstractDownloadOption::Option>& optionsTunerAllOptions()
{
    // A function-local static is initialised once, on the first call, and later calls return the
    // same list.
    static const QList<AbstractDownloadOption::Option> options = [] {
        QList<AbstractDownloadOption::Option> list;
        const QMetaEnum meta = QMetaEnum::fromType<AbstractDownloadOption::Option>();
        for (int i = 0; i < meta.keyCount(); ++i)
            list.append(AbstractDownloadOption::Option(quint64(meta.value(i))));
        return list;
    }();
    return options;
}

} // namespace

DownloadOptionsTuner::DownloadOptionsTuner(QSharedPointer<DefaultDownloadOptionsManager> defaults)
    : m_defaults(std::move(defaults))
{
}

bool DownloadOptionsTuner::tune(AbstractDownload* download, QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo)
{
    Q_UNUSED(accInfo);
    if (!download || download->info().isFinalDownload())
        return false;
    bool changed = false;
    const quint64 supported = download->info().supportedOptions;
    for (const AbstractDownloadOption::Option option : optionsTunerAllOptions()) {
        // Each option value doubles as a bit in the supported mask: with a mask of 0x5, option 0x4
        // is considered and option 0x2 is skipped.
        if (!(supported & option))
            continue;
        const QVariant value = m_defaults->value(option);
        // An invalid value means there is no default to apply. Skipping equal values keeps the
        // result true only when an option was actually set.
        if (!value.isValid() || value == download->option(option))
            continue;
        download->setOption(option, value);
        changed = true;
    }
    return changed;
}

void DownloadOptionsTuner::onUserChangedOptions(qint64 id, const Options& options,
                                                QSharedPointer<CreatingDownloadAccompanyingInfo>& accInfo,
                                                bool creatingDownload)
{
    Q_UNUSED(id);
    Q_UNUSED(accInfo);
    // Options changed on an existing download are that download's business only.
    if (!creatingDownload)
        return;
    for (const auto& [option, value] : options)
        m_defaults->setValue(option, value);
}
