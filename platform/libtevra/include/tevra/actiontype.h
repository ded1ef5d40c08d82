#ifndef TEVRA_ACTIONTYPE_H
#define TEVRA_ACTIONTYPE_H

#include "paramtypes.h"
#include "typeduuid.h"

#include <QString>

// Declaration of an action. A default constructed ActionType (null id, empty
// name, no params) stands for "not found".
class ActionType
{
public:
    ActionType() = default;
    ActionType(const ActionTypeId &id, const QString &name);

    ActionTypeId id() const;
    QString name() const;

    QString displayName() const;
    void setDisplayName(const QString &displayName);

    ParamTypes paramTypes() const;
    void setParamTypes(const ParamTypes &paramTypes);

    bool isValid() const;

private:
    ActionTypeId m_id;
    QString m_name;
    QString m_displayName;
    ParamTypes m_paramTypes;
};
Q_DECLARE_METATYPE(ActionType)

#endif // TEVRA_ACTIONTYPE_H
