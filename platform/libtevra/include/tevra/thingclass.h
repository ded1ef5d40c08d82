#ifndef TEVRA_THINGCLASS_H
#define TEVRA_THINGCLASS_H

#include "actiontypes.h"
#include "paramtypes.h"
#include "statetypes.h"
#include "typeduuid.h"

#include <QStringList>

// The declaration of a kind of thing, built from a plug-in's metadata
// (PluginMetadata). A copyable value; a default constructed ThingClass (null
// id, empty name) stands for "not found".
class ThingClass
{
public:
    ThingClass() = default;
    ThingClass(const PluginId &pluginId, const VendorId &vendorId, const ThingClassId &id);

    ThingClassId id() const;
    VendorId vendorId() const;
    PluginId pluginId() const;

    QString name() const;
    void setName(const QString &name);
    QString displayName() const;
    void setDisplayName(const QString &displayName);

    QStringList createMethods() const;
    void setCreateMethods(const QStringList &createMethods);

    // Exactly the metadata's list, in its order; names compare case-sensitively.
    QStringList interfaces() const;
    void setInterfaces(const QStringList &interfaces);

    ParamTypes paramTypes() const;
    void setParamTypes(const ParamTypes &paramTypes);
    ParamTypes settingsTypes() const;
    void setSettingsTypes(const ParamTypes &settingsTypes);
    StateTypes stateTypes() const;
    void setStateTypes(const StateTypes &stateTypes);
    // The declared actions followed by those of the writable states.
    ActionTypes actionTypes() const;
    void setActionTypes(const ActionTypes &actionTypes);

    bool hasStateType(const StateTypeId &stateTypeId) const;
    bool hasStateType(const QString &name) const;
    bool hasActionType(const ActionTypeId &actionTypeId) const;
    bool hasActionType(const QString &name) const;

    bool isValid() const;

private:
    ThingClassId m_id;
    VendorId m_vendorId;
    PluginId m_pluginId;
    QString m_name;
    QString m_displayName;
    QStringList m_createMethods;
    QStringList m_interfaces;
    ParamTypes m_paramTypes;
    ParamTypes m_settingsTypes;
    StateTypes m_stateTypes;
    ActionTypes m_actionTypes;
};
Q_DECLARE_METATYPE(ThingClass)

QDebug operator<<(QDebug debug, const ThingClass &thingClass);

#endif // TEVRA_THINGCLASS_H
