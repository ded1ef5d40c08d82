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
    enum ValueCheck {
        // Whatever QVariant converts to the declared type.
        ConvertValues,
        // A user's values: only of the declared type as sent (ValueTypeCheck)
        // and within the declared minimum and maximum; null counts as not given.
        ValuesAsSent,
    };

    explicit ParamCompletion(const ParamTypes &paramTypes, ValueCheck valueCheck = ConvertValues);

    // ThingErrorInvalidParameter for an undeclared param or a value that does
    // not fit; errorMessage() then says which.
    Thing::ThingError complete(const ParamList &given);
    ParamList params() const;
    QString errorMessage() const;

private:
    // Why the value does not fit the declaration as sent; empty when it does.
    static QString checkAsSent(const QVariant &value, const ParamType &paramType);

    ParamTypes m_paramTypes;
    ValueCheck m_valueCheck;
    ParamList m_params;
    QString m_errorMessage;
};

} // namespace tevraserver

#endif // TEVRACORE_PARAMCOMPLETION_H
