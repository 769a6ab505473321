#pragma once

#include <QSharedPointer>
#include <functional>

#include "abstractdataimportmanager.h"
#include "app/qt/abstracterror.h"
#include "qt/misc/qtsystemtheme.h"
#include "vlt6importset.h"

class Vlt5Data;
class Vlt6Data;

// Imports the previous version's data once: collects it all into one set,
// then writes the set and the done mark in one transaction. A failed write
// rolls everything back, so the next run tries again.
class DataImportManagerFromVlt5ToVlt6 : public AbstractDataImportManager
{
    Q_OBJECT
public:
    using ThemeReader = std::function<QtSystemTheme::Theme()>;
    // Bit of the misc-data value "flags".
    static constexpr quint64 ImportDoneFlag = 0x1;

    DataImportManagerFromVlt5ToVlt6(QSharedPointer<Vlt5Data> source, QSharedPointer<Vlt6Data> target,
                                    QObject* parent = nullptr);

    bool isImportDone() override;
    // True when this run imported; false when it was done already or
    // nothing was kept (the transaction did not begin, a write or the commit
    // failed).
    bool run();

    // Everything the import would write; nothing is written.
    Vlt6ImportSet collect(AbstractError& error) const;
    // The system's theme, read once after the commit; the settings portal
    // by default.
    void setSystemThemeReader(ThemeReader reader) { m_themeReader = std::move(reader); }
    // The last failure of the collection in the latest run.
    const AbstractError& importError() const { return m_importError; }

private:
    bool write(const Vlt6ImportSet& set);
    bool applySettings(const Vlt6SettingsPart& settings);
    // The values kept outside the database: they cannot be rolled back.
    void applyAfterCommit(const Vlt6SettingsPart& settings);

    QSharedPointer<Vlt5Data> m_source;
    QSharedPointer<Vlt6Data> m_target;
    ThemeReader m_themeReader;
    AbstractError m_importError;
};
