/*
 * Parses a plug-in's JSON metadata into vendors and thing classes, recording a readable error for
 * each problem instead of stopping at the first. parse() reads the plug-in object and passes each
 * vendor to parseVendor(), which passes each thing class to parseThingClass(). That method reads
 * param, setting and state types through readDeclarations() and reads action types itself. Every
 * declaration has its own DeclarationReader, which adds its errors to the shared m_errors list and
 * counts them, so a faulty declaration is dropped while its siblings are still read.
 */
#include "tevra/pluginmetadata.h"
#include "tevra/thingutils.h"

#include <QJsonArray>
#include <QSet>

namespace {

// Reads one declaration object; every problem is added to the error list,
// naming the object by what it is and where it lies.
class DeclarationReader
{
public:
    // Name and id are checked as soon as the reader is built, so every declaration needs both.
    // With context "Vendor" and no name, m_what is Vendor "" and the error reads Vendor "" has no
    // "name".
    DeclarationReader(const QJsonObject &object, const QString &context, QStringList &errors)
        : m_object(object)
        , m_errors(errors)
    {
        m_name = object.value(QStringLiteral("name")).toString();
        m_what = QStringLiteral("%1 \"%2\"").arg(context, m_name);
        // A missing or malformed id string gives a null QUuid, which counts as an error.
        m_id = QUuid(object.value(QStringLiteral("id")).toString());
        if (m_name.isEmpty())
            error(QStringLiteral("has no \"name\""));
        if (m_id.isNull())
            error(QStringLiteral("has no valid \"id\""));
    }

    // Counts only this reader's errors, not those that other readers added to the shared list.
    bool isValid() const { return m_errorCount == 0; }
    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    QString what() const { return m_what; }
    QString text(const char *key) const { return m_object.value(QLatin1String(key)).toString(); }
    QJsonValue value(const char *key) const { return m_object.value(QLatin1String(key)); }
    bool contains(const char *key) const { return m_object.contains(QLatin1String(key)); }

    // The name is looked up among the types Qt's meta-type system knows, such as "int" or
    // "QString". An unknown name records an error and returns UnknownType.
    QMetaType::Type type()
    {
        const QString typeName = text("type");
        const int type = QMetaType::type(typeName.toLatin1().constData());
        if (type == QMetaType::UnknownType)
            error(QStringLiteral("has unknown \"type\" \"%1\"").arg(typeName));
        return static_cast<QMetaType::Type>(type);
    }

    // The key's value converted to type; invalid when the key is absent.
    QVariant typedValue(const char *key, QMetaType::Type type)
    {
        if (!contains(key))
            return QVariant();
        return converted(value(key).toVariant(), type, key);
    }

    // An absent or non-array key gives an empty list. Each item is converted on its own, so each
    // bad item adds its own error.
    QVariantList typedValues(const char *key, QMetaType::Type type)
    {
        QVariantList values;
        for (const QVariant &item : value(key).toArray().toVariantList())
            values.append(converted(item, type, key));
        return values;
    }

    // The list is owned by the caller and shared by all readers of one parse, so errors appear in
    // the order of reading.
    void error(const QString &problem)
    {
        ++m_errorCount;
        m_errors.append(m_what + QLatin1Char(' ') + problem);
    }

private:
    // The result of ThingUtils::convertValue() is returned even when it reports failure; the
    // recorded error is what marks the declaration invalid.
    QVariant converted(const QVariant &value, QMetaType::Type type, const char *key)
    {
        bool ok = false;
        const QVariant result = ThingUtils::convertValue(value, type, &ok);
        if (!ok)
            error(QStringLiteral("has a \"%1\" that is no %2")
                      .arg(QLatin1String(key), QLatin1String(QMetaType::typeName(type))));
        return result;
    }

    const QJsonObject m_object;
    // Reference to the caller's list, which must outlive the reader.
    QStringList &m_errors;
    QString m_name;
    QString m_what;
    QUuid m_id;
    int m_errorCount = 0;
};

// A non-array value gives no objects, and each non-object item becomes an empty object that then
// fails the name and id checks.
QList<QJsonObject> objectsOf(const QJsonValue &array)
{
    QList<QJsonObject> objects;
    for (const QJsonValue &item : array.toArray())
        objects.append(item.toObject());
    return objects;
}

// Non-string items become empty strings instead of being skipped.
QStringList textsOf(const QJsonValue &array)
{
    QStringList texts;
    for (const QJsonValue &item : array.toArray())
        texts.append(item.toString());
    return texts;
}

// Without a declared default, the declaration still gets a value of its declared type, built from
// nullptr.
QVariant defaultOrEmpty(const QVariant &defaultValue, QMetaType::Type type)
{
    return defaultValue.isValid() ? defaultValue : QVariant(static_cast<int>(type), nullptr);
}

// The keys every value declaration has; the rest is up to complete().
template<typename List, typename Complete>
List readDeclarations(const QJsonValue &array, const QString &context, QStringList &errors,
                      Complete complete)
{
    using Declaration = typename List::value_type;
    List declarations;
    for (const QJsonObject &object : objectsOf(array)) {
        DeclarationReader reader(object, context, errors);
        // The declared type drives every typed key that follows: default, minimum, maximum and
        // whatever complete() converts.
        const QMetaType::Type type = reader.type();
        Declaration declaration(reader.id(), reader.name(), type,
                                defaultOrEmpty(reader.typedValue("defaultValue", type), type));
        declaration.setDisplayName(reader.text("displayName"));
        declaration.setMinValue(reader.typedValue("minValue", type));
        declaration.setMaxValue(reader.typedValue("maxValue", type));
        declaration.setUnit(reader.text("unit"));
        // complete() runs before the duplicate and validity checks, so errors it records also keep
        // the declaration out.
        complete(reader, declaration);
        // Declarations are taken in JSON order, so of two that share an id the later one is
        // rejected.
        if (declarations.contains(declaration.id()))
            reader.error(QStringLiteral("repeats the id %1").arg(declaration.id().toString()));
        // A declaration left out here still leaves its errors in the shared list, so the metadata
        // as a whole becomes invalid.
        if (reader.isValid())
            declarations.append(declaration);
    }
    return declarations;
}

ParamTypes readParamTypes(const QJsonValue &array, const QString &context, QStringList &errors)
{
    return readDeclarations<ParamTypes>(
        array, context, errors, [](DeclarationReader &reader, ParamType &paramType) {
            // Allowed values are converted to the param's own type, and each entry that fails
            // records an error.
            paramType.setAllowedValues(reader.typedValues("allowedValues", paramType.type()));
            paramType.setInputType(reader.text("inputType"));
        });
}

StateTypes readStateTypes(const QJsonValue &array, const QString &context, QStringList &errors)
{
    return readDeclarations<StateTypes>(
        array, context, errors, [](DeclarationReader &reader, StateType &stateType) {
            stateType.setPossibleValues(reader.typedValues("possibleValues", stateType.type()));
            // A missing or non-numeric stepSize counts as 0.
            stateType.setStepSize(reader.value("stepSize").toDouble(0));
            // Only the JSON boolean counts: a text "true" declares nothing.
            stateType.setWritable(reader.value("writable").toBool(false));
            stateType.setDisplayNameAction(reader.text("displayNameAction"));
            // Unlike writable, cached defaults to true when the key is absent or is not a JSON
            // boolean.
            stateType.setCached(reader.value("cached").toBool(true));
        });
}

// Builds the action that sets a writable state. The action id and its single param id reuse the
// state type id, and the param copies the state's type, default, bounds and unit, with its
// possible values as allowed values.
ActionType writableStateAction(const StateType &stateType)
{
    ActionType actionType(ActionTypeId(stateType.id()), stateType.name());
    actionType.setDisplayName(stateType.displayNameAction());
    ParamType paramType(ParamTypeId(stateType.id()), stateType.name(), stateType.type(),
                        stateType.defaultValue());
    paramType.setDisplayName(stateType.displayName());
    paramType.setMinValue(stateType.minValue());
    paramType.setMaxValue(stateType.maxValue());
    paramType.setAllowedValues(stateType.possibleValues());
    paramType.setUnit(stateType.unit());
    actionType.setParamTypes(ParamTypes {paramType});
    return actionType;
}

} // namespace

// All parsing happens here; errors() and isValid() report the outcome afterwards.
PluginMetadata::PluginMetadata(const QJsonObject &metaData)
{
    parse(metaData);
}

bool PluginMetadata::isValid() const
{
    // One bad vendor, class or declaration anywhere leaves an error here and makes the whole
    // plug-in invalid, even though its good parts are still listed.
    return m_errors.isEmpty() && !m_pluginId.isNull();
}

QStringList PluginMetadata::errors() const
{
    return m_errors;
}

PluginId PluginMetadata::pluginId() const
{
    return m_pluginId;
}

QString PluginMetadata::pluginName() const
{
    return m_pluginName;
}

QString PluginMetadata::pluginDisplayName() const
{
    return m_pluginDisplayName;
}

Vendors PluginMetadata::vendors() const
{
    return m_vendors;
}

ThingClasses PluginMetadata::thingClasses() const
{
    return m_thingClasses;
}

void PluginMetadata::parse(const QJsonObject &metaData)
{
    // Id and name are taken even when they are missing, because the recorded errors already mark
    // the result invalid.
    DeclarationReader reader(metaData, QStringLiteral("Plug-in"), m_errors);
    m_pluginId = reader.id();
    m_pluginName = reader.name();
    m_pluginDisplayName = reader.text("displayName");
    // A missing vendors key is a plug-in error, but a present, empty list is accepted.
    if (!reader.value("vendors").isArray())
        reader.error(QStringLiteral("has no \"vendors\" list"));
    for (const QJsonObject &vendorObject : objectsOf(reader.value("vendors")))
        parseVendor(vendorObject);
}

void PluginMetadata::parseVendor(const QJsonObject &vendorObject)
{
    DeclarationReader reader(vendorObject, QStringLiteral("Vendor"), m_errors);
    // A vendor without a name or id is skipped, and its thing classes are never read.
    if (!reader.isValid())
        return;
    const Vendor vendor(reader.id(), reader.name(), reader.text("displayName"));
    m_vendors.append(vendor);
    for (const QJsonObject &classObject : objectsOf(reader.value("thingClasses")))
        parseThingClass(vendor.id(), classObject);
}

// Each class carries m_pluginId, so parse() must set that before it reads the vendors.
void PluginMetadata::parseThingClass(const VendorId &vendorId, const QJsonObject &classObject)
{
    DeclarationReader reader(classObject, QStringLiteral("Thing class"), m_errors);
    if (!reader.isValid())
        return;

    // The class's own description, such as Thing class "lamp", becomes the prefix of every nested
    // declaration's errors.
    const QString context = reader.what();
    ThingClass thingClass(m_pluginId, vendorId, reader.id());
    thingClass.setName(reader.name());
    thingClass.setDisplayName(reader.text("displayName"));
    thingClass.setCreateMethods(textsOf(reader.value("createMethods")));
    thingClass.setInterfaces(textsOf(reader.value("interfaces")));
    thingClass.setParamTypes(
        readParamTypes(reader.value("paramTypes"), context + " param", m_errors));
    thingClass.setSettingsTypes(
        readParamTypes(reader.value("settingsTypes"), context + " setting", m_errors));
    const StateTypes stateTypes
        = readStateTypes(reader.value("stateTypes"), context + " state", m_errors);
    thingClass.setStateTypes(stateTypes);

    ActionTypes actionTypes;
    // Action readers never call type(), because an action has only an id, name, display name and
    // params.
    for (const QJsonObject &actionObject : objectsOf(reader.value("actionTypes"))) {
        DeclarationReader actionReader(actionObject, context + " action", m_errors);
        ActionType actionType(actionReader.id(), actionReader.name());
        actionType.setDisplayName(actionReader.text("displayName"));
        actionType.setParamTypes(readParamTypes(actionReader.value("paramTypes"),
                                                actionReader.what() + " param", m_errors));
        // Errors in an action's params go to the shared list but not to this reader's count, so
        // the action is kept. Likewise, bad param, setting or state types leave the class itself
        // in place.
        if (actionReader.isValid())
            actionTypes.append(actionType);
    }
    // Generated actions come after the declared ones, so the duplicate check below also covers
    // them.
    for (const StateType &stateType : stateTypes) {
        if (stateType.writable())
            actionTypes.append(writableStateAction(stateType));
    }

    QSet<QUuid> actionIds;
    // A declared action that shares its id with a writable state clashes with that state's
    // generated action. The error goes to the class's reader, so the whole class is dropped.
    for (const ActionType &actionType : actionTypes) {
        if (actionIds.contains(actionType.id()))
            reader.error(
                QStringLiteral("declares the action id %1 twice").arg(actionType.id().toString()));
        actionIds.insert(actionType.id());
    }
    thingClass.setActionTypes(actionTypes);
    if (reader.isValid())
        m_thingClasses.append(thingClass);
}
