/*
 * A NamedTypeList of ActionType that inherits all of its constructors and is declared as a
 * metatype so it can travel in a QVariant.
 */
#ifndef TEVRA_ACTIONTYPES_H
#define TEVRA_ACTIONTYPES_H

#include "namedtypelist.h"
#include "actiontype.h"

class ActionTypes : public NamedTypeList<ActionType>
{
public:
    using NamedTypeList<ActionType>::NamedTypeList;
};
Q_DECLARE_METATYPE(ActionTypes)

#endif // TEVRA_ACTIONTYPES_H
