/*
 * A Vendor holds an id, a name and a display name fixed at construction. It is valid when the id
 * is non-null and the name non-empty.
 */
#include "tevra/vendor.h"

Vendor::Vendor(const VendorId &id, const QString &name, const QString &displayName)
    : m_id(id)
    , m_name(name)
    , m_displayName(displayName)
{ }

VendorId Vendor::id() const
{
    return m_id;
}

QString Vendor::name() const
{
    return m_name;
}

QString Vendor::displayName() const
{
    return m_displayName;
}

bool Vendor::isValid() const
{
    return !m_id.isNull() && !m_name.isEmpty();
}
