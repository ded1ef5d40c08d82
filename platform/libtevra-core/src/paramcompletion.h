#ifndef TEVRACORE_PARAMCOMPLETION_H
#define TEVRACORE_PARAMCOMPLETION_H

#include <tevra/paramlist.h>
#include <tevra/paramtypes.h>
#include <tevra/thing.h>

namespace tevraserver {

// Params as a plug-in receives them: every declared param, given values
// converted to their declared types, missing ones at their defaults.
class ParamCompletion
{
public:
    explicit ParamCompletion(const ParamTypes &paramTypes);

    // ThingErrorInvalidParameter for an undeclared param or a value that does
    // not convert; errorMessage() then says which.
    Thing::ThingError complete(const ParamList &given);
    ParamList params() const;
    QString errorMessage() const;

private:
    ParamTypes m_paramTypes;
    ParamList m_params;
    QString m_errorMessage;
};

} // namespace tevraserver

#endif // TEVRACORE_PARAMCOMPLETION_H
