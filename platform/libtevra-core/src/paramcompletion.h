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
        // A user's values: only of the declared type as sent (ValueTypeCheck),
        // never null (a param left out asks for its default), and, like the
        // defaults filled in, within the declared minimum and maximum and
        // among the allowed values where some are declared.
        ValuesAsSent,
    };

    explicit ParamCompletion(const ParamTypes &paramTypes, ValueCheck valueCheck = ConvertValues);

    // ThingErrorInvalidParameter for an undeclared param or a value that does
    // not fit; errorMessage() then says which.
    Thing::ThingError complete(const ParamList &given);
    ParamList params() const;
    QString errorMessage() const;

private:
    // Keeps the mismatch as the error message; true when there is one.
    bool refuses(const QString &mismatch);
    // Why a sent value is not of the declared type; empty when it is.
    static QString typeMismatch(const QVariant &value, const ParamType &paramType);
    // Why a value of the declared type lies outside the declared bounds or
    // allowed values; empty when it does not. filledIn: the value is the
    // default of a param that was left out.
    static QString declarationMismatch(const QVariant &value, const ParamType &paramType,
                                       bool filledIn);

    ParamTypes m_paramTypes;
    ValueCheck m_valueCheck;
    ParamList m_params;
    QString m_errorMessage;
};

} // namespace tevraserver

#endif // TEVRACORE_PARAMCOMPLETION_H
