/*
 * NamedTypeList of Vendor values as its own type, inheriting its constructors, registered so it
 * fits in a QVariant.
 */
#ifndef TEVRA_VENDORS_H
#define TEVRA_VENDORS_H

#include "namedtypelist.h"
#include "vendor.h"

class Vendors : public NamedTypeList<Vendor>
{
public:
    using NamedTypeList<Vendor>::NamedTypeList;
};
Q_DECLARE_METATYPE(Vendors)

#endif // TEVRA_VENDORS_H
