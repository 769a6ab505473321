#pragma once

#include <QList>
#include <QString>

class DBProvider;

struct AuthCredential
{
    QString host;
    QString realm;
    QString username;
    // Decoded from its stored Base64 form.
    QString password;
};

// The previous version's stored site logins ("auth_credentials").
class AuthCredentialsProvider
{
public:
    explicit AuthCredentialsProvider(DBProvider* provider);

    // Rows with neither a user name nor a password are left out.
    QList<AuthCredential> credentials();

private:
    DBProvider* m_provider;
};
