#pragma once

#include <QObject>
#include <functional>

// Brings folders that an installer added to the PATH the system keeps for new
// processes into this process's PATH. Linux keeps no such PATH outside the
// process environment, so without a reader update() changes nothing.
class QtPathEnvVarManager : public QObject
{
    Q_OBJECT

public:
    using StoredPathReader = std::function<QString()>;

    explicit QtPathEnvVarManager(StoredPathReader reader = {}, QObject* parent = nullptr);

public slots:
    // Called with false before an installer runs and with true after it: the
    // process PATH becomes the stored PATH now merged with the one seen before.
    void update(bool commitChanges);

private:
    StoredPathReader m_reader;
    QString m_lastStoredPath;
};
