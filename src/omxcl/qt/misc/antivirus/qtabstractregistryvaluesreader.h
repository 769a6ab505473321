#pragma once

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

// Reads values of the Windows registry, where some scanners note where they
// are installed. Other systems have no registry: their reader finds nothing.
class QtAbstractRegistryValuesReader
{
public:
    enum Root { LocalMachine, ClassesRoot };
    enum Type { NoValue, StringValue, ExpandStringValue, DwordValue, OtherValue };

    struct Value
    {
        Type type = NoValue;
        // As stored: UTF-16 with its NUL for strings, 4 bytes little-endian for a DWORD.
        QByteArray data;
    };

    virtual ~QtAbstractRegistryValuesReader();

    virtual bool keyExists(Root root, const QString& key) const = 0;
    // An empty name reads the key's default value; at most maxBytes are read.
    virtual Value value(Root root, const QString& key, const QString& name, int maxBytes) const = 0;

    // The DWORD of a value; false when it is missing or of another type.
    bool readDword(Root root, const QString& key, const QString& name, quint32* result) const;
    // The folder of the program a command-line value names, "/" separators;
    // empty when the value is missing, not a NUL-ended string or names no folder.
    QString commandProgramFolder(Root root, const QString& key, const QString& name) const;
    // fileName in that folder, empty without one; keyOpened tells whether the key exists.
    QString programBesideCommand(Root root, const QString& key, const QString& name, const QString& fileName,
                                 bool* keyOpened) const;

    // The reader of this system.
    static QSharedPointer<QtAbstractRegistryValuesReader> platformReader();
};
