#pragma once

#include <QSet>
#include <QSharedPointer>

#include "appsettings.h"
#include "qt/db/qtappsettingsinsqlmanager.h"

class AppStoredSecret;
class PortablePathsMapper;

// The one settings store of the main program: the application's keys and
// the engine's, with their defaults set in code at every start. The proxy
// passwords are ciphered in their rows and read back in the clear.
class AppSettingsManager : public QtAppSettingsInSqlManager
{
    Q_OBJECT
public:
    AppSettingsManager(QSharedPointer<AbstractSqlDatabaseManager> database,
                       QSharedPointer<PortablePathsMapper> pathsMapper, QObject* parent = nullptr);
    ~AppSettingsManager() override;

    // Where the Attachments policy lies: "policies.ini" of the maker's
    // folder in the user's configuration folder.
    static QString attachmentsPolicyFilePath();
    static bool isSecret(const QString& name);

protected:
    QString toStoredForm(const QString& name, const QString& value) const override;

private:
    void setupDefaults();
    void revealStoredSecrets();

    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    std::unique_ptr<AppStoredSecret> m_secret;
};

// The engine settings that name a program to run or its arguments: a
// restricted remote peer may not change them.
QSet<QString> settingsProtectedFromRemoteAccess();
