/*
 * Holds ParamType declarations looked up by id or case-sensitive name; a miss gives a default
 * ParamType, whose name is empty.
 */
#ifndef TEVRA_PARAMTYPES_H
#define TEVRA_PARAMTYPES_H

#include "namedtypelist.h"
#include "paramtype.h"

class ParamTypes : public NamedTypeList<ParamType>
{
public:
    using NamedTypeList<ParamType>::NamedTypeList;
};
Q_DECLARE_METATYPE(ParamTypes)

#endif // TEVRA_PARAMTYPES_H
