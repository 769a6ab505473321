#pragma once

#include <QString>

// One file type or URL protocol that the program can take over.
struct AssociationInfo
{
    enum Kind
    {
        FileType = 1,
        UrlProtocol = 2,
    };
    int kind = FileType;
    // The extension without its dot, or the protocol without the colon.
    QString name;
    // The MIME type of a file type; a protocol's is x-scheme-handler/<name>.
    QString contentType;
    QString description;
};

struct AssociationAppInfo
{
    // The prefix of this program's desktop ids, e.g. "Veltrane6".
    QString progIdBase;
    QString appName;
    QString appPath;
    QString icon;
};
