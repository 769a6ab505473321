/*
 * Fetches a JSON reply through the data provider, reads it into the update info and compares the
 * offered version with the running one. checkForUpdates() blocks while the provider works, and
 * updatesAvailable() is meaningful only after it succeeded. The mutex guards the error text alone,
 * not the update info.
 */
#include "update/qt/moduleupdatechecker.h"

#include "update/qt/appversion.h"

#include <iterator>

ModuleUpdateChecker::ModuleUpdateChecker(std::shared_ptr<ModuleManager> versionSource, Internals internals)
    : m_versionSource(std::move(versionSource)), m_internals(std::move(internals))
{
    // The other methods use updateInfo without a null check.
    if (!m_internals.updateInfo)
        m_internals.updateInfo = std::make_unique<ModuleUpdateInfo>();
}

std::shared_ptr<OperationProgress> ModuleUpdateChecker::progress() const
{
    OperationProgress* p = m_internals.dataProvider ? m_internals.dataProvider->progress() : nullptr;
    // Shares no ownership: the pointer is valid only as long as the provider held here.
    return p ? std::shared_ptr<OperationProgress>(std::shared_ptr<void>(), p) : nullptr;
}

std::string ModuleUpdateChecker::errorText() const
{
    {
        std::lock_guard lock(m_errorMutex);
        // A reply that does not parse comes from a fetch that succeeded, so the provider has no
        // error to tell.
        if (!m_internals.errorText.empty())
            return m_internals.errorText;
    }
    return m_internals.dataProvider ? m_internals.dataProvider->errorText() : std::string();
}

void ModuleUpdateChecker::finish(bool ok)
{
    // Called outside the lock and after the error text is set, so the callback may call
    // errorText().
    if (m_internals.finished)
        m_internals.finished(ok);
}

bool ModuleUpdateChecker::checkForUpdates()
{
    {
        std::lock_guard lock(m_errorMutex);
        m_internals.errorText.clear();
    }
    auto* provider = m_internals.dataProvider.get();
    std::istream* in = provider && provider->provide() ? provider->stream() : nullptr;
    if (!in) {
        finish(false);
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>()};
    // A reply that breaks off is no answer, however far it read.
    if (!m_internals.updateInfo->fromJson(text)) {
        {
            std::lock_guard lock(m_errorMutex);
            m_internals.errorText = "invalid response";
        }
        finish(false);
        return false;
    }
    finish(true);
    return true;
}

bool ModuleUpdateChecker::updatesAvailable() const
{
    const std::string offered = m_internals.updateInfo->version;
    const std::string running = m_versionSource ? m_versionSource->version() : std::string();
    if (offered == running)
        return false;
    // An empty or unnumbered running version compares lowest, so a numbered offer then counts as
    // an update.
    AppVersion a, b;
    a.fromString(offered);
    b.fromString(running);
    return AppVersion::compare(a, b) > 0;
}

bool ModuleUpdateChecker::isSameUpdate(const ModuleUpdateInfo* a, const ModuleUpdateInfo* b) const
{
    const std::string empty;
    // Compares texts, so "1.0" and "1.0.0" differ, while null equals an empty version.
    return (a ? a->version : empty) == (b ? b->version : empty);
}
