/*
 * A Thing is one instance of a ThingClass. Its params and settings are complete ParamLists seeded
 * from the class's declared defaults. Its states are kept as two parallel lists in the class's
 * state-type order: State objects carrying bounds and possible values, and the current values.
 * Every write goes through ThingUtils::convertValue to the declared type, and unconvertible values
 * or undeclared ids and names are logged and dropped. Settings and state writes emit a signal only
 * when the converted value differs, while param and bound changes emit none. State lookups use the
 * class's index maps, so the class's state types must be set before the Thing is built.
 */
#include "tevra/thing.h"
#include "tevra/loggingcategories.h"
#include "tevra/thingutils.h"

namespace {

// A complete list of values: every declared type at its default.
ParamList defaultValues(const ParamTypes &paramTypes)
{
    ParamList values;
    for (const ParamType &paramType : paramTypes)
        values.append(Param(paramType.id(), paramType.defaultValue()));
    return values;
}

} // namespace

Thing::Thing(const ThingClass &thingClass, const ThingId &id, QObject *parent)
    : QObject(parent)
    , m_thingClass(thingClass)
    , m_id(id)
    , m_params(defaultValues(thingClass.paramTypes()))
    , m_settings(defaultValues(thingClass.settingsTypes()))
{
    // Position i in m_states, in m_stateValues and in the class's stateTypes() names the same
    // state type. Both stateAt and setStateValueAt rely on this.
    m_states.reserve(thingClass.stateTypes().count());
    m_stateValues.reserve(thingClass.stateTypes().count());
    for (const StateType &stateType : thingClass.stateTypes()) {
        State state(stateType.id(), id);
        state.setMinValue(stateType.minValue());
        state.setMaxValue(stateType.maxValue());
        state.setPossibleValues(stateType.possibleValues());
        m_states.append(state);
        // Defaults are stored as declared, without passing through convertValue.
        m_stateValues.append(stateType.defaultValue());
    }
}

ThingId Thing::id() const
{
    return m_id;
}

ThingClassId Thing::thingClassId() const
{
    return m_thingClass.id();
}

const ThingClass &Thing::thingClass() const
{
    return m_thingClass;
}

PluginId Thing::pluginId() const
{
    return m_thingClass.pluginId();
}

QString Thing::name() const
{
    return m_name;
}

void Thing::setName(const QString &name)
{
    // Assigning the current name emits nothing, so nameChanged marks only real changes.
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
}

ParamList Thing::params() const
{
    return m_params;
}

void Thing::setParams(const ParamList &params)
{
    // Only the listed params change; the others keep their values. Bad entries are skipped one by
    // one, so the valid entries in a partly bad list still apply, and no signal is emitted.
    for (const Param &param : params) {
        const ParamType paramType = m_thingClass.paramTypes().findById(param.paramTypeId());
        if (!paramType.isValid()) {
            qCWarning(dcPlatform) << "Thing" << m_name << "has no param"
                                  << param.paramTypeId().toString() << "- ignoring it";
            continue;
        }
        bool ok = false;
        const QVariant value = ThingUtils::convertValue(param.value(), paramType.type(), &ok);
        if (!ok) {
            qCWarning(dcPlatform) << "Thing" << m_name << "param" << paramType.name()
                                  << "cannot take" << param.value() << "- keeping"
                                  << m_params.paramValue(paramType.id());
            continue;
        }
        m_params.setParamValue(paramType.id(), value);
    }
}

QVariant Thing::paramValue(const ParamTypeId &paramTypeId) const
{
    return m_params.paramValue(paramTypeId);
}

QVariant Thing::paramValue(const QString &paramName) const
{
    return m_params.paramValue(m_thingClass.paramTypes().findByName(paramName).id());
}

ParamList Thing::settings() const
{
    return m_settings;
}

void Thing::setSettings(const ParamList &settings)
{
    // Each entry goes through setSettingValue, so every accepted change emits its own
    // settingChanged, unlike setParams.
    for (const Param &setting : settings)
        setSettingValue(setting.paramTypeId(), setting.value());
}

QVariant Thing::setting(const ParamTypeId &paramTypeId) const
{
    return m_settings.paramValue(paramTypeId);
}

QVariant Thing::setting(const QString &settingName) const
{
    return m_settings.paramValue(m_thingClass.settingsTypes().findByName(settingName).id());
}

void Thing::setSettingValue(const ParamTypeId &paramTypeId, const QVariant &value)
{
    const ParamType settingType = m_thingClass.settingsTypes().findById(paramTypeId);
    if (!settingType.isValid()) {
        qCWarning(dcPlatform) << "Thing" << m_name << "has no setting" << paramTypeId.toString();
        return;
    }
    bool ok = false;
    const QVariant converted = ThingUtils::convertValue(value, settingType.type(), &ok);
    if (!ok) {
        qCWarning(dcPlatform) << "Thing" << m_name << "setting" << settingType.name()
                              << "cannot take" << value;
        return;
    }
    // The comparison happens after conversion. For example, writing the string "5" to an Int
    // setting that already holds 5 converts to 5, compares equal, and emits nothing.
    if (m_settings.paramValue(paramTypeId) == converted)
        return;
    m_settings.setParamValue(paramTypeId, converted);
    emit settingChanged(paramTypeId, converted);
}

void Thing::setSettingValue(const QString &settingName, const QVariant &value)
{
    // The name is resolved here so the warning can show it; the id overload then looks the type up
    // again.
    const ParamType settingType = m_thingClass.settingsTypes().findByName(settingName);
    if (!settingType.isValid()) {
        qCWarning(dcPlatform) << "Thing" << m_name << "has no setting" << settingName;
        return;
    }
    setSettingValue(settingType.id(), value);
}

States Thing::states() const
{
    // The States are fresh copies built by stateAt with current values, so changing them does not
    // affect the Thing.
    States states;
    for (int index = 0; index < m_states.count(); ++index)
        states.append(stateAt(index));
    return states;
}

bool Thing::hasState(const StateTypeId &stateTypeId) const
{
    return stateIndex(stateTypeId) >= 0;
}

bool Thing::hasState(const QString &stateName) const
{
    return stateIndex(stateName) >= 0;
}

State Thing::state(const StateTypeId &stateTypeId) const
{
    const int index = stateIndex(stateTypeId);
    // An undeclared state yields a default-constructed State.
    return index >= 0 ? stateAt(index) : State();
}

State Thing::state(const QString &stateName) const
{
    const int index = stateIndex(stateName);
    return index >= 0 ? stateAt(index) : State();
}

QVariant Thing::stateValue(const StateTypeId &stateTypeId) const
{
    const int index = stateIndex(stateTypeId);
    // An undeclared state yields an invalid QVariant.
    return index >= 0 ? m_stateValues.at(index) : QVariant();
}

QVariant Thing::stateValue(const QString &stateName) const
{
    const int index = stateIndex(stateName);
    return index >= 0 ? m_stateValues.at(index) : QVariant();
}

void Thing::setStateValue(const StateTypeId &stateTypeId, const QVariant &value)
{
    const int index = stateIndex(stateTypeId);
    if (index < 0) {
        qCWarning(dcPlatform) << "Thing" << m_name << "has no state" << stateTypeId.toString();
        return;
    }
    setStateValueAt(index, value);
}

void Thing::setStateValue(const QString &stateName, const QVariant &value)
{
    const int index = stateIndex(stateName);
    if (index < 0) {
        qCWarning(dcPlatform) << "Thing" << m_name << "has no state" << stateName;
        return;
    }
    setStateValueAt(index, value);
}

void Thing::setStateMinValue(const StateTypeId &stateTypeId, const QVariant &minValue)
{
    setStateBound(stateTypeId, minValue, false);
}

void Thing::setStateMinValue(const QString &stateName, const QVariant &minValue)
{
    // An unknown name resolves to a default StateTypeId, so any warning shows that id rather than
    // the name.
    setStateBound(m_thingClass.stateTypeId(stateName), minValue, false);
}

void Thing::setStateMaxValue(const StateTypeId &stateTypeId, const QVariant &maxValue)
{
    setStateBound(stateTypeId, maxValue, true);
}

void Thing::setStateMaxValue(const QString &stateName, const QVariant &maxValue)
{
    setStateBound(m_thingClass.stateTypeId(stateName), maxValue, true);
}

int Thing::stateIndex(const StateTypeId &stateTypeId) const
{
    return m_thingClass.stateTypeIndex(stateTypeId);
}

int Thing::stateIndex(const QString &stateName) const
{
    return m_thingClass.stateTypeIndex(stateName);
}

void Thing::setStateValueAt(int index, const QVariant &value)
{
    // The index must come from stateIndex, which returns only positions in the class's state list.
    const StateType &stateType = m_thingClass.stateTypes().at(index);
    bool ok = false;
    const QVariant converted = ThingUtils::convertValue(value, stateType.type(), &ok);
    if (!ok) {
        qCWarning(dcPlatform) << "Thing" << m_name << "state" << stateType.name() << "cannot take"
                              << value << "- keeping" << m_stateValues.at(index);
        return;
    }
    // An equal converted value emits nothing, so repeated identical updates stay silent.
    if (m_stateValues.at(index) == converted)
        return;
    m_stateValues[index] = converted;
    emit stateValueChanged(stateType.id(), converted);
}

State Thing::stateAt(int index) const
{
    // Bounds live in m_states and values in m_stateValues, and they are merged only on read. As a
    // result, value writes never touch the State objects.
    State state = m_states.at(index);
    state.setValue(m_stateValues.at(index));
    return state;
}

void Thing::setStateBound(const StateTypeId &stateTypeId, const QVariant &bound, bool maximum)
{
    const int index = stateIndex(stateTypeId);
    if (index < 0) {
        qCWarning(dcPlatform) << "Thing" << m_name << "has no state" << stateTypeId.toString()
                              << "to bound";
        return;
    }
    const StateType &stateType = m_thingClass.stateTypes().at(index);
    // The conversion result is not checked; when conversion fails, convertValue returns its input,
    // which is then stored unchanged. Bound changes emit no signal and do not re-check the current
    // value.
    const QVariant converted = ThingUtils::convertValue(bound, stateType.type());
    if (maximum)
        m_states[index].setMaxValue(converted);
    else
        m_states[index].setMinValue(converted);
}

QDebug operator<<(QDebug debug, const Thing *thing)
{
    // The saver restores the stream's spacing after nospace() below. A null pointer prints as
    // Thing(null).
    QDebugStateSaver saver(debug);
    if (!thing)
        return debug << "Thing(null)";
    debug.nospace() << "Thing(" << thing->name() << ", " << thing->id().toString() << ", "
                    << thing->thingClass().name() << ')';
    return debug;
}
