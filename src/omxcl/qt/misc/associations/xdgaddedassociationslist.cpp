/*
 * Edits one type's program list on a copy read in the constructor, and puts the whole list back
 * into the key file after each call that alters it. Calls that would change nothing leave the
 * file's modified flag alone.
 */
#include "qt/misc/associations/xdgaddedassociationslist.h"

#include "qt/misc/associations/xdgkeyfile.h"

namespace {
const QString AddedGroup = QStringLiteral("Added Associations");
}

XdgAddedAssociationsList::XdgAddedAssociationsList(XdgKeyFile* file, const QString& type)
    : m_file(file), m_type(type), m_programs(file->list(AddedGroup, type))
{
}

bool XdgAddedAssociationsList::isFirst(const QString& name) const
{
    return !m_programs.isEmpty() && m_programs.first() == name;
}

bool XdgAddedAssociationsList::contains(const QString& name) const
{
    return m_programs.contains(name);
}

void XdgAddedAssociationsList::remove(const QString& name)
{
    if (m_programs.removeOne(name))
        store();
}

void XdgAddedAssociationsList::moveToFront(const QString& name)
{
    if (name.isEmpty() || isFirst(name))
        return;
    // Taking the old entry out first keeps it from standing twice: a;b;c with c moved becomes
    // c;a;b.
    m_programs.removeOne(name);
    m_programs.prepend(name);
    store();
}

void XdgAddedAssociationsList::append(const QString& name)
{
    if (name.isEmpty() || m_programs.contains(name))
        return;
    m_programs.append(name);
    store();
}

void XdgAddedAssociationsList::store()
{
    m_file->setList(AddedGroup, m_type, m_programs);
}
