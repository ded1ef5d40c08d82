#ifndef TEVRA_THINGCLASS_H
#define TEVRA_THINGCLASS_H

#include "actiontypes.h"
#include "paramtypes.h"
#include "statetypes.h"
#include "typeduuid.h"

#include <QHash>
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

    const QStringList &createMethods() const;
    void setCreateMethods(const QStringList &createMethods);

    // Exactly the metadata's list, in its order; names compare case-sensitively.
    const QStringList &interfaces() const;
    void setInterfaces(const QStringList &interfaces);

    const ParamTypes &paramTypes() const;
    void setParamTypes(const ParamTypes &paramTypes);
    const ParamTypes &settingsTypes() const;
    void setSettingsTypes(const ParamTypes &settingsTypes);
    const StateTypes &stateTypes() const;
    void setStateTypes(const StateTypes &stateTypes);
    // The declared actions followed by those of the writable states.
    const ActionTypes &actionTypes() const;
    void setActionTypes(const ActionTypes &actionTypes);

    bool hasStateType(const StateTypeId &stateTypeId) const;
    bool hasStateType(const QString &name) const;
    // The position in stateTypes(), -1 when absent; where a name or an id is declared
    // twice, the first declaration.
    int stateTypeIndex(const StateTypeId &stateTypeId) const;
    int stateTypeIndex(const QString &name) const;
    // The id of the named state type; a null id when absent.
    StateTypeId stateTypeId(const QString &name) const;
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
    // Built once with the state types and shared by every copy of the class, so that
    // things look their states up without searching the declarations.
    QHash<StateTypeId, int> m_stateTypeIndexById;
    QHash<QString, int> m_stateTypeIndexByName;
    ActionTypes m_actionTypes;
};
Q_DECLARE_METATYPE(ThingClass)

QDebug operator<<(QDebug debug, const ThingClass &thingClass);

#endif // TEVRA_THINGCLASS_H
