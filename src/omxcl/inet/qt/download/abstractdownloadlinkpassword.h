#pragma once

#include <QString>
#include <QStringView>

struct AbstractDownloadPersistentInfo;
struct AbstractDownloadSourceInfo;

// A link's password kept out of its URL: the URL keeps the user name, the password
// goes enciphered (the process's stored-password cipher) into the source's custom
// data. Every copy of the record (its row and the backups, exported lists, remote
// copies, error reports, log lines) then holds it enciphered only.
class AbstractDownloadLinkPassword
{
public:
    AbstractDownloadLinkPassword() = delete;

    // The custom data's key of the enciphered password.
    static const QString CustomDataKey;

    // Moves the password of the source's URL into its custom data; false when the URL held none.
    static bool moveOutOfUrl(AbstractDownloadSourceInfo& source);
    // The same for the record's source, alternative source and mirrors.
    static bool moveOutOfUrls(AbstractDownloadPersistentInfo& info);
    // False when no URL of the record holds a password for sure, read without a parse.
    static bool mayBeInUrls(const AbstractDownloadPersistentInfo& info);
    // The same for one URL's text, in any of its forms.
    static bool mayBeInUrl(QStringView urlText);

    // What a transfer sends with the URL's user name; empty when the URL names no user or
    // the record keeps no password (or one that another key enciphered).
    static QString password(const AbstractDownloadSourceInfo& source);
};
