#pragma once

#include <QString>
#include <QStringList>

class XdgKeyFile;

// The programs offered for a type, preferred first: its line in
// [Added Associations] of mimeapps.list. Works on a loaded file; saving the
// file is the caller's.
class XdgAddedAssociationsList
{
public:
    XdgAddedAssociationsList(XdgKeyFile* file, const QString& type);

    QStringList programs() const { return m_programs; }
    bool isFirst(const QString& name) const;
    bool contains(const QString& name) const;
    void remove(const QString& name);
    void moveToFront(const QString& name);
    // Adds at the end unless present.
    void append(const QString& name);

private:
    void store();

    XdgKeyFile* m_file;
    QString m_type;
    QStringList m_programs;
};
