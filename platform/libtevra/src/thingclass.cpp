/*
 * A ThingClass describes one kind of thing: its ids, names, create methods, interfaces, and its
 * param, settings, state and action type lists, mostly set through plain setters. Only
 * setStateTypes does more. It rebuilds two maps from state type id and from state type name to
 * list position, which Thing uses for all its state lookups. A class is valid when it has a
 * non-null id and a non-empty name.
 */
#include "tevra/thingclass.h"

#include <QDebug>

ThingClass::ThingClass(const PluginId &pluginId, const VendorId &vendorId, const ThingClassId &id)
    : m_id(id)
    , m_vendorId(vendorId)
    , m_pluginId(pluginId)
{ }

ThingClassId ThingClass::id() const
{
    return m_id;
}

VendorId ThingClass::vendorId() const
{
    return m_vendorId;
}

PluginId ThingClass::pluginId() const
{
    return m_pluginId;
}

QString ThingClass::name() const
{
    return m_name;
}

void ThingClass::setName(const QString &name)
{
    m_name = name;
}

QString ThingClass::displayName() const
{
    return m_displayName;
}

void ThingClass::setDisplayName(const QString &displayName)
{
    m_displayName = displayName;
}

const QStringList &ThingClass::createMethods() const
{
    return m_createMethods;
}

void ThingClass::setCreateMethods(const QStringList &createMethods)
{
    m_createMethods = createMethods;
}

const QStringList &ThingClass::interfaces() const
{
    return m_interfaces;
}

void ThingClass::setInterfaces(const QStringList &interfaces)
{
    m_interfaces = interfaces;
}

const ParamTypes &ThingClass::paramTypes() const
{
    return m_paramTypes;
}

void ThingClass::setParamTypes(const ParamTypes &paramTypes)
{
    m_paramTypes = paramTypes;
}

const ParamTypes &ThingClass::settingsTypes() const
{
    return m_settingsTypes;
}

void ThingClass::setSettingsTypes(const ParamTypes &settingsTypes)
{
    m_settingsTypes = settingsTypes;
}

const StateTypes &ThingClass::stateTypes() const
{
    return m_stateTypes;
}

void ThingClass::setStateTypes(const StateTypes &stateTypes)
{
    m_stateTypes = stateTypes;
    // Both maps are cleared and rebuilt on every call, so they always match the current list. When
    // ids or names repeat, the first position wins. For example, states [power, power] map "power"
    // to 0, and the second entry is never found by lookup.
    m_stateTypeIndexById.clear();
    m_stateTypeIndexByName.clear();
    for (int i = 0; i < m_stateTypes.count(); ++i) {
        const StateType &stateType = m_stateTypes.at(i);
        if (!m_stateTypeIndexById.contains(stateType.id()))
            m_stateTypeIndexById.insert(stateType.id(), i);
        if (!m_stateTypeIndexByName.contains(stateType.name()))
            m_stateTypeIndexByName.insert(stateType.name(), i);
    }
}

const ActionTypes &ThingClass::actionTypes() const
{
    return m_actionTypes;
}

void ThingClass::setActionTypes(const ActionTypes &actionTypes)
{
    m_actionTypes = actionTypes;
}

bool ThingClass::hasStateType(const StateTypeId &stateTypeId) const
{
    return stateTypeIndex(stateTypeId) >= 0;
}

bool ThingClass::hasStateType(const QString &name) const
{
    return stateTypeIndex(name) >= 0;
}

int ThingClass::stateTypeIndex(const StateTypeId &stateTypeId) const
{
    // Returns -1 for an unknown id; callers test for >= 0.
    return m_stateTypeIndexById.value(stateTypeId, -1);
}

int ThingClass::stateTypeIndex(const QString &name) const
{
    return m_stateTypeIndexByName.value(name, -1);
}

StateTypeId ThingClass::stateTypeId(const QString &name) const
{
    const int index = stateTypeIndex(name);
    // An unknown name gives a default-constructed StateTypeId.
    return index >= 0 ? m_stateTypes.at(index).id() : StateTypeId();
}

bool ThingClass::hasActionType(const ActionTypeId &actionTypeId) const
{
    // Action lookups go through ActionTypes' own contains, not through an index map.
    return m_actionTypes.contains(actionTypeId);
}

bool ThingClass::hasActionType(const QString &name) const
{
    return m_actionTypes.contains(name);
}

bool ThingClass::isValid() const
{
    return !m_id.isNull() && !m_name.isEmpty();
}

QDebug operator<<(QDebug debug, const ThingClass &thingClass)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "ThingClass(" << thingClass.name() << ", " << thingClass.id().toString()
                    << ')';
    return debug;
}
