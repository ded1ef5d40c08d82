#ifndef TEVRA_THING_H
#define TEVRA_THING_H

#include "paramlist.h"
#include "states.h"
#include "thingclass.h"
#include "typeduuid.h"

#include <QDebug>
#include <QObject>
#include <QVector>

// A configured thing: its class, name, params, settings and states.
//
// States start at their types' defaults; params and settings start at their
// types' defaults and are then overwritten by what the core was given.
// Values are converted to the declared type when set. No value is ever clamped
// to its bounds: a state takes an out-of-range value as it is given.
//
// Project code may attach dynamic QObject properties (setProperty) freely;
// Thing declares no Q_PROPERTY of its own.
class Thing : public QObject
{
    Q_OBJECT
public:
    enum ThingError {
        ThingErrorNoError = 0,
        ThingErrorThingNotFound = 1,
        ThingErrorThingClassNotFound = 2,
        ThingErrorActionTypeNotFound = 3,
        ThingErrorMissingParameter = 4,
        ThingErrorInvalidParameter = 5,
        ThingErrorTimeout = 6,
        ThingErrorPluginNotFound = 7,
        ThingErrorHardwareNotAvailable = 8,
        ThingErrorHardwareFailure = 9,
        ThingErrorNotSupported = 10,
        // The plug-in could not set the thing up (for example a port it needs is taken).
        ThingErrorSetupFailed = 18,
    };
    Q_ENUM(ThingError)

    Thing(const ThingClass &thingClass, const ThingId &id, QObject *parent = nullptr);

    ThingId id() const;
    ThingClassId thingClassId() const;
    const ThingClass &thingClass() const;
    PluginId pluginId() const;

    QString name() const;
    void setName(const QString &name);

    // Thing params: complete (every declared param, missing ones at their default).
    ParamList params() const;
    // Takes the given values over the defaults; unknown param types are ignored with a warning.
    void setParams(const ParamList &params);
    QVariant paramValue(const ParamTypeId &paramTypeId) const;
    QVariant paramValue(const QString &paramName) const;

    // Settings: complete like the params; a change emits settingChanged.
    ParamList settings() const;
    void setSettings(const ParamList &settings);
    QVariant setting(const ParamTypeId &paramTypeId) const;
    QVariant setting(const QString &settingName) const;
    void setSettingValue(const ParamTypeId &paramTypeId, const QVariant &value);
    void setSettingValue(const QString &settingName, const QVariant &value);

    States states() const;
    bool hasState(const StateTypeId &stateTypeId) const;
    bool hasState(const QString &stateName) const;
    // The state with the thing's own bounds; an invalid State when absent.
    State state(const StateTypeId &stateTypeId) const;
    State state(const QString &stateName) const;
    // Invalid when the thing has no such state.
    QVariant stateValue(const StateTypeId &stateTypeId) const;
    QVariant stateValue(const QString &stateName) const;

    // Converts the value to the state's type (a failed conversion: warning,
    // value kept), stores it without clamping and emits stateValueChanged only
    // when the stored value changed. An unknown state: warning, nothing else.
    void setStateValue(const StateTypeId &stateTypeId, const QVariant &value);
    void setStateValue(const QString &stateName, const QVariant &value);

    // Changes the thing's bound of a state; never touches the value.
    void setStateMinValue(const StateTypeId &stateTypeId, const QVariant &minValue);
    void setStateMinValue(const QString &stateName, const QVariant &minValue);
    void setStateMaxValue(const StateTypeId &stateTypeId, const QVariant &maxValue);
    void setStateMaxValue(const QString &stateName, const QVariant &maxValue);

signals:
    void nameChanged();
    void stateValueChanged(const StateTypeId &stateTypeId, const QVariant &value);
    void settingChanged(const ParamTypeId &paramTypeId, const QVariant &value);

private:
    // Positions in m_states, which holds the states in the class's declaration order.
    int stateIndex(const StateTypeId &stateTypeId) const;
    int stateIndex(const QString &stateName) const;
    void setStateValueAt(int index, const QVariant &value);
    // The state with its value.
    State stateAt(int index) const;
    void setStateBound(const StateTypeId &stateTypeId, const QVariant &bound, bool maximum);

    ThingClass m_thingClass;
    ThingId m_id;
    QString m_name;
    ParamList m_params;
    ParamList m_settings;
    // Each state's bounds (its value there stays unset), and apart from them the
    // values, each in one block: every cycle reads the values of all things, and
    // values spread among the bounds miss the cache.
    QVector<State> m_states;
    QVector<QVariant> m_stateValues;
};

QDebug operator<<(QDebug debug, const Thing *thing);

#endif // TEVRA_THING_H
