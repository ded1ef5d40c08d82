/*
 * Holds StateType declarations looked up by id or case-sensitive name, with the constructors of
 * NamedTypeList taken over.
 */
#ifndef TEVRA_STATETYPES_H
#define TEVRA_STATETYPES_H

#include "namedtypelist.h"
#include "statetype.h"

class StateTypes : public NamedTypeList<StateType>
{
public:
    using NamedTypeList<StateType>::NamedTypeList;
};
Q_DECLARE_METATYPE(StateTypes)

#endif // TEVRA_STATETYPES_H
