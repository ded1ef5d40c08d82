/*
 * Turns Q_GADGET values into the QVariant maps and lists of JSON-RPC and back, and builds the
 * schema of a handler's methods, notifications, objects and enums. pack walks a gadget's
 * properties, writing enums as key names, date-times as epoch seconds and ids as text; unpack
 * fills a default-constructed instance of the registered meta-type from a map, skipping what is
 * absent or does not convert. Gadgets with a count property, get(int) and put(QVariant) are
 * treated as lists, and unpack can fill one only after the two-argument registerObject has
 * recorded its element type in a process-wide registry. The registerX methods fill four maps, in
 * which "$ref:" names another entry and "o:" marks an optional key.
 */
#include "tevra/jsonhandler.h"
#include "tevra/localtime.h"
#include "tevra/loggingcategories.h"
#include "tevra/typeduuid.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QUuid>

namespace {

// Put in front of a bare type or enum name, e.g. "$ref:" plus typeName(), so that the schema
// refers to a registered entry instead of repeating it.
const QString refPrefix = QStringLiteral("$ref:");
// Marks schema keys a client may leave out; keyName strips it again, so "o:unit" becomes "unit".
const QString optionalPrefix = QStringLiteral("o:");

// Element type of every list type registered by any handler. Types are
// process-wide, and unpack() is static, so the registry is too.
QHash<const QMetaObject *, const QMetaObject *> &listElementTypes()
{
    static QHash<const QMetaObject *, const QMetaObject *> elementTypes;
    return elementTypes;
}

// Recognises a list by its meta-object alone: any gadget with all three members is packed as an
// array, unpacked through put, and never given an object schema by typeSchema.
bool isListType(const QMetaObject &metaObject)
{
    return metaObject.indexOfProperty("count") >= 0 && metaObject.indexOfMethod("get(int)") >= 0
        && metaObject.indexOfMethod("put(QVariant)") >= 0;
}

// Null for unknown types and for anything not a gadget (plain values, QObject types), which sends
// callers on to the scalar cases.
const QMetaObject *gadgetMetaObject(int typeId)
{
    if (typeId == QMetaType::UnknownType || !(QMetaType::typeFlags(typeId) & QMetaType::IsGadget))
        return nullptr;
    return QMetaType::metaObjectForType(typeId);
}

// Covers plain QUuid as well as every TypedUuid alias, so all ids share one text form and one
// schema type.
bool isUuidType(int typeId)
{
    return typeId == QMetaType::QUuid || TypedUuids::isIdType(typeId);
}

// Flag enums join their keys through valueToKeys, e.g. "A|B"; a number that has no key is still
// sent, as an integer, after a warning.
QVariant enumKey(const QMetaEnum &metaEnum, const QVariant &value)
{
    const int number = value.toInt();
    const QByteArray key = metaEnum.isFlag() ? metaEnum.valueToKeys(number)
                                             : QByteArray(metaEnum.valueToKey(number));
    if (key.isEmpty()) {
        qCWarning(dcJsonRpc) << "Value" << number << "is no key of enum" << metaEnum.name();
        return number;
    }
    return QString::fromLatin1(key);
}

// The order of checks matters: gadgets (list gadgets included) come first, then date-times, ids
// and QList<int>, and variant lists and maps are packed item by item, so gadgets nested in them
// are converted too; any other type passes through unchanged.
QVariant packValue(const QVariant &value)
{
    const int typeId = value.userType();
    if (const QMetaObject *metaObject = gadgetMetaObject(typeId))
        return JsonHandler::pack(*metaObject, value.constData());
    if (typeId == QMetaType::QDateTime) {
        const QDateTime dateTime = value.toDateTime();
        // An invalid date-time yields an invalid QVariant, which pack leaves out of the map, so
        // the key is missing rather than set to null.
        return dateTime.isValid() ? QVariant(dateTime.toSecsSinceEpoch()) : QVariant();
    }
    if (isUuidType(typeId))
        return value.value<QUuid>().toString();
    // Copied item by item into a QVariantList, the list form the rest of the packing produces.
    if (typeId == qMetaTypeId<QList<int>>()) {
        QVariantList list;
        for (int number : value.value<QList<int>>())
            list.append(number);
        return list;
    }
    if (typeId == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(packValue(item));
        return list;
    }
    if (typeId == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = packValue(it.value());
        return map;
    }
    return value;
}

// The instant a client sent, in seconds since the epoch or as a date-time,
// on the local clock of that instant. Its offset is fixed from here on: a
// Qt::LocalTime value would derive its instant anew at each use, and where
// the clocks go back take the pass of the process's last conversion.
QVariant unpackDateTime(const QVariant &value)
{
    if (value.userType() == QMetaType::QDateTime)
        return LocalTime::of(value.toDateTime());
    // Anything readable as an integer counts as seconds since the epoch, the text "12" included;
    // it is read as UTC before going to LocalTime::of, and unreadable input gives an invalid
    // QVariant, which unpack reports as a property it cannot set.
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    return ok ? QVariant(LocalTime::of(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)))
              : QVariant();
}

// An invalid QVariant when the value does not fit the type.
QVariant unpackValue(int typeId, const QVariant &value)
{
    // Gadget properties unpack recursively, so nested objects and lists are rebuilt to any depth.
    if (const QMetaObject *metaObject = gadgetMetaObject(typeId))
        return JsonHandler::unpack(*metaObject, value);
    if (typeId == QMetaType::QDateTime)
        return unpackDateTime(value);
    if (isUuidType(typeId)) {
        // A null id is a valid value; any other text that does not parse is not.
        const QString text = value.toString();
        const QUuid uuid(text);
        if (uuid.isNull() && !text.isEmpty() && text != QUuid().toString()
            && text != QUuid().toString(QUuid::WithoutBraces))
            return QVariant();
        // The parsed QUuid is turned into the requested id type through the QVariant conversions
        // registered for the id types; if that conversion fails, the value is rejected.
        QVariant result(uuid);
        return result.convert(typeId) ? result : QVariant();
    }
    if (typeId == qMetaTypeId<QList<int>>()) {
        // Anything but a list is rejected; items that do not read as integers become 0, as
        // QVariant::toInt gives, so ["3", "x"] unpacks to [3, 0].
        if (value.userType() != QMetaType::QVariantList)
            return QVariant();
        QList<int> numbers;
        for (const QVariant &item : value.toList())
            numbers.append(item.toInt());
        return QVariant::fromValue(numbers);
    }
    // A QVariant target accepts anything, a value already of the type is kept, and otherwise
    // QVariant::convert decides, e.g. the text "42" for an Int property gives 42; a failed
    // conversion gives an invalid QVariant.
    QVariant converted = value;
    if (typeId == QMetaType::QVariant || converted.userType() == typeId
        || converted.convert(typeId))
        return converted;
    return QVariant();
}

// Text is looked up as a key name (for flags several keys such as "A|B" via keysToValue), and
// unknown keys give an invalid QVariant; anything else is taken as an integer and passed on as
// given.
QVariant unpackEnum(const QMetaEnum &metaEnum, const QVariant &value)
{
    if (value.userType() == QMetaType::QString) {
        bool ok = false;
        const QByteArray key = value.toString().toLatin1();
        const int number = metaEnum.isFlag() ? metaEnum.keysToValue(key.constData(), &ok)
                                             : metaEnum.keyToValue(key.constData(), &ok);
        return ok ? QVariant(number) : QVariant();
    }
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? QVariant(number) : QVariant();
}

// Reads count through the property and calls get(i) for each index, packing every element; the
// const_cast is needed only because invokeOnGadget takes a non-const pointer.
QVariant packList(const QMetaObject &metaObject, const void *value)
{
    const int count
        = metaObject.property(metaObject.indexOfProperty("count")).readOnGadget(value).toInt();
    const QMetaMethod get = metaObject.method(metaObject.indexOfMethod("get(int)"));
    QVariantList list;
    for (int i = 0; i < count; ++i) {
        QVariant element;
        get.invokeOnGadget(const_cast<void *>(value), Q_RETURN_ARG(QVariant, element),
                           Q_ARG(int, i));
        list.append(packValue(element));
    }
    return list;
}

// Fills the list in place through put, one element per item in order; each item goes through
// unpack for the element type, so a malformed item still reaches put as a default-constructed
// element.
void unpackList(const QMetaObject &metaObject, const QVariant &value, void *list)
{
    // The element type comes only from the registry the two-argument registerObject fills; without
    // it the list stays empty.
    const QMetaObject *elementType = listElementTypes().value(&metaObject);
    if (!elementType) {
        qCWarning(dcJsonRpc) << "List type" << metaObject.className()
                             << "is not registered with its element type; cannot unpack it";
        return;
    }
    if (value.userType() != QMetaType::QVariantList) {
        qCWarning(dcJsonRpc) << "Cannot unpack" << metaObject.className() << "from" << value;
        return;
    }
    const QMetaMethod put = metaObject.method(metaObject.indexOfMethod("put(QVariant)"));
    for (const QVariant &item : value.toList()) {
        const QVariant element = JsonHandler::unpack(*elementType, item);
        put.invokeOnGadget(list, Q_ARG(QVariant, element));
    }
}

} // namespace

JsonHandler::JsonHandler(QObject *parent)
    : QObject(parent)
{ }

// An empty hash here.
QHash<QString, QString> JsonHandler::cacheHashes() const
{
    return QHash<QString, QString>();
}

// Gives the params back untouched, whatever the notification or locale.
QVariantMap JsonHandler::translateNotification(const QString &notification,
                                               const QVariantMap &params, const QLocale &locale)
{
    Q_UNUSED(notification)
    Q_UNUSED(locale)
    return params;
}

QVariantMap JsonHandler::jsonEnums() const
{
    return m_enums;
}

QVariantMap JsonHandler::jsonObjects() const
{
    return m_objects;
}

QVariantMap JsonHandler::jsonMethods() const
{
    return m_methods;
}

QVariantMap JsonHandler::jsonNotifications() const
{
    return m_notifications;
}

bool JsonHandler::hasMethod(const QString &method) const
{
    return m_methods.contains(method);
}

QVariantMap JsonHandler::methodParams(const QString &method) const
{
    // An unknown method, or one registered without params, gives an empty map.
    return m_methods.value(method).toMap().value(QStringLiteral("params")).toMap();
}

// Reads back the key text stored by registerMethod, e.g. "PermissionScopeControl" gives 1; an
// unregistered method or an unknown key falls back to PermissionScopeAll, the widest scope.
Types::PermissionScope JsonHandler::methodPermissionScope(const QString &method) const
{
    const QString key
        = m_methods.value(method).toMap().value(QStringLiteral("permissionScope")).toString();
    bool ok = false;
    const int scope
        = QMetaEnum::fromType<Types::PermissionScope>().keyToValue(key.toLatin1().constData(), &ok);
    return ok ? static_cast<Types::PermissionScope>(scope) : Types::PermissionScopeAll;
}

void JsonHandler::setHasNotificationReceivers(bool hasReceivers)
{
    m_hasNotificationReceivers = hasReceivers;
}

// The key text of a BasicType value, used as the type name in schemas.
QString JsonHandler::enumValueName(BasicType type)
{
    return QString::fromLatin1(QMetaEnum::fromType<BasicType>().valueToKey(type));
}

// Keeps what follows the last colon, so "a::b::Foo" gives "Foo" and a name without colons stays
// whole (-1 + 1 = 0); classes with the same bare name in different namespaces share one schema
// entry.
QString JsonHandler::typeName(const QMetaObject &metaObject)
{
    const QString className = QString::fromLatin1(metaObject.className());
    return className.mid(className.lastIndexOf(QLatin1Char(':')) + 1);
}

bool JsonHandler::isOptionalKey(const QString &key)
{
    return key.startsWith(optionalPrefix);
}

QString JsonHandler::keyName(const QString &key)
{
    return isOptionalKey(key) ? key.mid(optionalPrefix.length()) : key;
}

// propertyCount() starts at 0 and so includes inherited properties; values that pack to an invalid
// QVariant are left out, so the map holds only keys with a value.
QVariant JsonHandler::pack(const QMetaObject &metaObject, const void *value)
{
    if (isListType(metaObject))
        return packList(metaObject, value);

    QVariantMap map;
    for (int i = 0; i < metaObject.propertyCount(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        const QVariant raw = property.readOnGadget(value);
        const QVariant packed
            = property.isEnumType() ? enumKey(property.enumerator(), raw) : packValue(raw);
        if (packed.isValid())
            map.insert(QString::fromLatin1(property.name()), packed);
    }
    return map;
}

QVariant JsonHandler::unpack(const QMetaObject &metaObject, const QVariant &value)
{
    // Looks the type up by its full class name, so the gadget must be registered as a meta-type
    // under that qualified name, not under the bare name typeName() gives.
    const int typeId = QMetaType::type(metaObject.className());
    if (typeId == QMetaType::UnknownType) {
        qCWarning(dcJsonRpc) << "Cannot unpack" << metaObject.className()
                             << "which is not a registered meta-type";
        return QVariant();
    }
    // Default-constructs an instance of the type; result.data() is the pointer that writeOnGadget
    // and put change in place.
    QVariant result(typeId, nullptr);
    if (isListType(metaObject)) {
        unpackList(metaObject, value, result.data());
        return result;
    }
    // Input that is not a map returns that default instance rather than an invalid QVariant, so a
    // caller cannot tell the two apart by validity.
    if (value.userType() != QMetaType::QVariantMap) {
        qCWarning(dcJsonRpc) << "Cannot unpack" << metaObject.className() << "from" << value;
        return result;
    }

    const QVariantMap map = value.toMap();
    for (int i = 0; i < metaObject.propertyCount(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        const QVariant given = map.value(QString::fromLatin1(property.name()));
        // Absent keys and read-only properties keep their defaults; a value given for a read-only
        // property is dropped without a warning.
        if (!given.isValid() || !property.isWritable())
            continue;
        const QVariant converted = property.isEnumType() ? unpackEnum(property.enumerator(), given)
                                                         : unpackValue(property.userType(), given);
        // A property that fails only produces a warning and unpacking goes on, so the result may
        // be filled in part.
        if (!converted.isValid() || !property.writeOnGadget(result.data(), converted)) {
            qCWarning(dcJsonRpc) << "Cannot set" << metaObject.className() << property.name()
                                 << "to" << given;
        }
    }
    return result;
}

// Stores the key names in declaration order under the enum's bare name; registering the same name
// again replaces the list.
void JsonHandler::registerEnum(const QMetaEnum &metaEnum)
{
    QVariantList keys;
    for (int i = 0; i < metaEnum.keyCount(); ++i)
        keys.append(QString::fromLatin1(metaEnum.key(i)));
    m_enums.insert(QString::fromLatin1(metaEnum.name()), keys);
}

// Registers each type once under its bare name; USER-flagged properties get the "o:" prefix, and
// propertySchema may recurse through typeSchema into nested gadgets, registering those too.
void JsonHandler::registerObject(const QMetaObject &metaObject)
{
    const QString name = typeName(metaObject);
    if (m_objects.contains(name))
        return;
    // Reserve the name first: a gadget may refer to itself through a property.
    m_objects.insert(name, QVariantMap());
    QVariantMap schema;
    for (int i = 0; i < metaObject.propertyCount(); ++i) {
        const QMetaProperty property = metaObject.property(i);
        const QString key = QString::fromLatin1(property.name());
        schema.insert(property.isUser() ? optionalPrefix + key : key, propertySchema(property));
    }
    m_objects.insert(name, schema);
}

// Also records the element type that unpackList needs, and describes the list as a one-item array
// holding the element's reference, e.g. ["$ref:Foo"].
void JsonHandler::registerObject(const QMetaObject &metaObject, const QMetaObject &listMetaObject)
{
    registerObject(metaObject);
    listElementTypes().insert(&listMetaObject, &metaObject);
    m_objects.insert(typeName(listMetaObject), QVariantList {refPrefix + typeName(metaObject)});
}

void JsonHandler::registerMethod(const QString &name, const QString &description,
                                 const QVariantMap &params, const QVariantMap &returns,
                                 Types::PermissionScope permissionScope,
                                 const QString &deprecationInfo)
{
    // Only plain invokables (QMetaMethod::Method, not slots or signals) of the same name count,
    // inherited ones included; when none exists the method is still registered after a warning.
    bool invokable = false;
    for (int i = 0; i < metaObject()->methodCount(); ++i) {
        const QMetaMethod method = metaObject()->method(i);
        if (method.methodType() == QMetaMethod::Method && method.name() == name.toLatin1())
            invokable = true;
    }
    if (!invokable)
        qCWarning(dcJsonRpc) << "Handler" << this->name() << "registers method" << name
                             << "but has no invokable of that name";

    QVariantMap method;
    method.insert(QStringLiteral("description"), description);
    method.insert(QStringLiteral("params"), params);
    method.insert(QStringLiteral("returns"), returns);
    // The scope is stored as its key text, which methodPermissionScope turns back into a value.
    method.insert(QStringLiteral("permissionScope"),
                  QString::fromLatin1(
                      QMetaEnum::fromType<Types::PermissionScope>().valueToKey(permissionScope)));
    // The "deprecated" key appears only when deprecation info is given, for methods here and for
    // notifications below.
    if (!deprecationInfo.isEmpty())
        method.insert(QStringLiteral("deprecated"), deprecationInfo);
    // Registering a name again replaces the earlier entry.
    m_methods.insert(name, method);
}

void JsonHandler::registerNotification(const QString &name, const QString &description,
                                       const QVariantMap &params, const QString &deprecationInfo)
{
    QVariantMap notification;
    notification.insert(QStringLiteral("description"), description);
    notification.insert(QStringLiteral("params"), params);
    if (!deprecationInfo.isEmpty())
        notification.insert(QStringLiteral("deprecated"), deprecationInfo);
    m_notifications.insert(name, notification);
}

JsonReply *JsonHandler::createReply(const QVariantMap &data)
{
    // A TypeSync reply with its data ready; createAsyncReply instead passes the method name and no
    // data.
    return new JsonReply(JsonReply::TypeSync, this, QString(), data);
}

JsonReply *JsonHandler::createAsyncReply(const QString &method)
{
    return new JsonReply(JsonReply::TypeAsync, this, method);
}

// Enums get their entry the first time they are seen and are then referenced with "$ref:"; every
// other property type goes through typeSchema.
QVariant JsonHandler::propertySchema(const QMetaProperty &property)
{
    if (!property.isEnumType())
        return typeSchema(property.userType());
    const QMetaEnum metaEnum = property.enumerator();
    if (!m_enums.contains(QString::fromLatin1(metaEnum.name())))
        registerEnum(metaEnum);
    return refPrefix + QString::fromLatin1(metaEnum.name());
}

QVariant JsonHandler::typeSchema(int typeId)
{
    // Gadgets are referenced by bare name; only non-list gadgets are registered here, so a list
    // type gets its entry only from the two-argument registerObject.
    if (const QMetaObject *metaObject = gadgetMetaObject(typeId)) {
        if (!isListType(*metaObject))
            registerObject(*metaObject);
        return refPrefix + typeName(*metaObject);
    }
    // Ids of every kind share the Uuid basic type, matching the text packValue writes for them.
    if (isUuidType(typeId))
        return enumValueName(Uuid);
    // A one-item array means "list of", here of Int; QStringList and QVariantList below follow the
    // same form.
    if (typeId == qMetaTypeId<QList<int>>())
        return QVariantList {enumValueName(Int)};
    switch (typeId) {
    case QMetaType::Bool:
        return enumValueName(Bool);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return enumValueName(Int);
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    // Matches packValue, which sends date-times as seconds since the epoch.
    case QMetaType::QDateTime: // seconds since the epoch
        return enumValueName(Uint);
    case QMetaType::Double:
    case QMetaType::Float:
        return enumValueName(Double);
    case QMetaType::QString:
    case QMetaType::QUrl:
    case QMetaType::QByteArray:
        return enumValueName(String);
    case QMetaType::QStringList:
        return QVariantList {enumValueName(String)};
    case QMetaType::QVariantMap:
        return enumValueName(Object);
    case QMetaType::QVariantList:
        return QVariantList {enumValueName(Variant)};
    // Types not listed, e.g. QVariant itself, are described as Variant.
    default:
        return enumValueName(Variant);
    }
}
