#ifndef TEVRA_JSONHANDLER_H
#define TEVRA_JSONHANDLER_H

#include "jsoncontext.h"
#include "jsonreply.h"
#include "types.h"

#include <QHash>
#include <QLocale>
#include <QMetaEnum>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

// Base of a JSON-RPC namespace.
//
// Methods are invokables named as registered, taking the params and optionally
// the caller's context, returning the reply made by createReply():
//     Q_INVOKABLE JsonReply *GetThing(const QVariantMap &params);
//     Q_INVOKABLE JsonReply *SetThing(const QVariantMap &params, const JsonContext &context);
// Notifications are signals named as registered with one QVariantMap:
//     void ThingChanged(const QVariantMap &params);
//
// Schema notation of params and returns maps: key = name, "o:" in front of an
// optional key; value = a basic type name (enumValueName(), e.g. "Uuid"),
// "$ref:<Name>" of a registered enum or object, or a one-element list for a
// list of that type. References resolve over every namespace the server
// serves, at call time.
//
// Objects are gadgets; their keys are their properties, a USER property being
// optional. A list type is a gadget with the read-only property "count" and
// the invokables get(int) -> QVariant and put(const QVariant &); its schema is
// a one-element list of its element type.
class JsonHandler : public QObject
{
    Q_OBJECT
public:
    // Values are the Qt meta-type ids.
    enum BasicType {
        Bool = QMetaType::Bool,
        Int = QMetaType::Int,
        Uint = QMetaType::UInt,
        Double = QMetaType::Double,
        Object = QMetaType::QVariantMap,
        String = QMetaType::QString,
        Uuid = QMetaType::QUuid,
        Variant = QMetaType::QVariant,
    };
    Q_ENUM(BasicType)

    explicit JsonHandler(QObject *parent = nullptr);

    // The namespace ("Energy"); every handler overrides it.
    virtual QString name() const = 0;
    // Empty by default.
    virtual QHash<QString, QString> cacheHashes() const;
    // The params unchanged by default.
    virtual QVariantMap translateNotification(const QString &notification,
                                              const QVariantMap &params, const QLocale &locale);

    // Registrations, for the server and for introspection.
    // Enum name -> list of its key texts in declaration order.
    QVariantMap jsonEnums() const;
    // Object name -> schema map of its properties; list type name -> one-element list.
    QVariantMap jsonObjects() const;
    // Method name -> {"description", "params", "returns", "permissionScope" (key text),
    // "deprecated" (only when a deprecation text was given)}.
    QVariantMap jsonMethods() const;
    // Notification name -> {"description", "params", "deprecated" (only when given)}.
    QVariantMap jsonNotifications() const;
    bool hasMethod(const QString &method) const;
    QVariantMap methodParams(const QString &method) const;
    Types::PermissionScope methodPermissionScope(const QString &method) const;

    // Whether any client receives the notifications of this namespace. The server that
    // serves the handler keeps it current; a handler that no server serves counts as heard.
    void setHasNotificationReceivers(bool hasReceivers);

    // Notation helpers.
    // The key text of a basic type ("Bool", "Int", "Uint", "Double", "Object", "String", "Uuid",
    // "Variant").
    static QString enumValueName(BasicType type);
    // "$ref:<enum name>" / "$ref:<class name after the last "::">".
    template<typename Enum>
    static QString enumRef();
    template<typename T>
    static QString objectRef();
    static QString typeName(const QMetaObject &metaObject);
    // "o:name" -> true; keyName("o:name") -> "name".
    static bool isOptionalKey(const QString &key);
    static QString keyName(const QString &key);

    // Gadget -> map by property name; a list type -> list of maps. Enums travel
    // as key names, date-times as seconds since the epoch (an invalid date-time
    // is left out), UUIDs and ids as braced text, QList<int> as a list of
    // numbers, nested gadgets and list types recursively.
    static QVariant pack(const QMetaObject &metaObject, const void *value);
    template<typename T>
    static QVariant pack(const T &value);

    // Map -> a new gadget of the meta-object's type (in a QVariant) with every
    // given key set and every other property as default-constructed; list ->
    // a new list type filled through put(). The reverse conversions of pack();
    // unknown keys are ignored, unusable values leave the property as it was
    // (with a warning). A list type must have been registered with its element
    // type through registerObject<T, TList>() (in any handler) first.
    static QVariant unpack(const QMetaObject &metaObject, const QVariant &value);
    template<typename T>
    static T unpack(const QVariant &value);

signals:
    // Stands for a notification that was not built because no client receives it, so
    // that the server's running notification ids still count it.
    void notificationSkipped();

protected:
    // Emits the notification with the params that makeParams() returns; while no client
    // receives this namespace's notifications it only emits notificationSkipped(), and
    // params that are costly to pack are never made.
    template<typename Handler, typename MakeParams>
    void emitNotification(void (Handler::*notification)(const QVariantMap &),
                          const MakeParams &makeParams);

    template<typename Enum>
    void registerEnum();
    template<typename T>
    void registerObject();
    template<typename T, typename TList>
    void registerObject();

    void registerEnum(const QMetaEnum &metaEnum);
    void registerObject(const QMetaObject &metaObject);
    void registerObject(const QMetaObject &metaObject, const QMetaObject &listMetaObject);

    void registerMethod(const QString &name, const QString &description, const QVariantMap &params,
                        const QVariantMap &returns,
                        Types::PermissionScope permissionScope = Types::PermissionScopeControl,
                        const QString &deprecationInfo = QString());
    void registerNotification(const QString &name, const QString &description,
                              const QVariantMap &params,
                              const QString &deprecationInfo = QString());

    // A synchronous reply; the server takes (and deletes) it.
    JsonReply *createReply(const QVariantMap &data = QVariantMap());
    // An asynchronous reply, completed later with JsonReply::setData() and finish().
    JsonReply *createAsyncReply(const QString &method);

private:
    QVariant propertySchema(const QMetaProperty &property);
    QVariant typeSchema(int typeId);

    QVariantMap m_enums;
    QVariantMap m_objects;
    QVariantMap m_methods;
    QVariantMap m_notifications;
    bool m_hasNotificationReceivers = true;
};

template<typename Enum>
QString JsonHandler::enumRef()
{
    return QStringLiteral("$ref:") + QString::fromLatin1(QMetaEnum::fromType<Enum>().name());
}

template<typename T>
QString JsonHandler::objectRef()
{
    return QStringLiteral("$ref:") + typeName(T::staticMetaObject);
}

template<typename T>
QVariant JsonHandler::pack(const T &value)
{
    return pack(T::staticMetaObject, &value);
}

template<typename T>
T JsonHandler::unpack(const QVariant &value)
{
    qRegisterMetaType<T>();
    return unpack(T::staticMetaObject, value).template value<T>();
}

template<typename Handler, typename MakeParams>
void JsonHandler::emitNotification(void (Handler::*notification)(const QVariantMap &),
                                   const MakeParams &makeParams)
{
    if (!m_hasNotificationReceivers) {
        emit notificationSkipped();
        return;
    }
    emit(static_cast<Handler *>(this)->*notification)(makeParams());
}

template<typename Enum>
void JsonHandler::registerEnum()
{
    registerEnum(QMetaEnum::fromType<Enum>());
}

template<typename T>
void JsonHandler::registerObject()
{
    qRegisterMetaType<T>();
    registerObject(T::staticMetaObject);
}

template<typename T, typename TList>
void JsonHandler::registerObject()
{
    qRegisterMetaType<T>();
    qRegisterMetaType<TList>();
    registerObject(T::staticMetaObject, TList::staticMetaObject);
}

#endif // TEVRA_JSONHANDLER_H
