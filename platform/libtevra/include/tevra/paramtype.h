#ifndef TEVRA_PARAMTYPE_H
#define TEVRA_PARAMTYPE_H

#include "typeduuid.h"
#include "valuedeclaration.h"

#include <QVariantList>

// Declaration of a thing param, a setting or an action param. A default
// constructed ParamType (null id, empty name) stands for "not found".
class ParamType : public ValueDeclaration<ParamTypeId>
{
public:
    using ValueDeclaration<ParamTypeId>::ValueDeclaration;

    QVariantList allowedValues() const;
    void setAllowedValues(const QVariantList &allowedValues);

    // Input hint as declared (for example "TextLine"); empty when none.
    QString inputType() const;
    void setInputType(const QString &inputType);

private:
    QVariantList m_allowedValues;
    QString m_inputType;
};
Q_DECLARE_METATYPE(ParamType)

#endif // TEVRA_PARAMTYPE_H
