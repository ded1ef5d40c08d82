#ifndef TEVRA_TYPEDUUID_H
#define TEVRA_TYPEDUUID_H

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// A UUID that knows which kind of object it identifies. The kinds are distinct
// types so that overloads taking an id and overloads taking a name never meet:
// thing->stateValue("power") picks the QString overload.
//
// Converts implicitly from and to QUuid; text (with or without braces) only
// explicitly. QVariant conversions between each id type, QUuid and QString are
// registered when the library is loaded, so QVariant(QUuid).value<ThingId>()
// and QVariant::fromValue(thingId).toUuid() both work.
template<typename Kind>
class TypedUuid : public QUuid
{
public:
    TypedUuid() = default;
    TypedUuid(const QUuid &uuid)
        : QUuid(uuid)
    { }
    explicit TypedUuid(const QString &text)
        : QUuid(text)
    { }
    explicit TypedUuid(const char *text)
        : QUuid(text)
    { }

    static TypedUuid createUuid() { return TypedUuid(QUuid::createUuid()); }
    static TypedUuid fromString(const QString &text) { return TypedUuid(text); }
};

template<typename Kind>
inline uint qHash(const TypedUuid<Kind> &id, uint seed = 0) noexcept
{
    return qHash(static_cast<const QUuid &>(id), seed);
}

using ThingId = TypedUuid<struct ThingIdKind>;
using ThingClassId = TypedUuid<struct ThingClassIdKind>;
using VendorId = TypedUuid<struct VendorIdKind>;
using PluginId = TypedUuid<struct PluginIdKind>;
using ParamTypeId = TypedUuid<struct ParamTypeIdKind>;
using StateTypeId = TypedUuid<struct StateTypeIdKind>;
using ActionTypeId = TypedUuid<struct ActionTypeIdKind>;
using EventTypeId = TypedUuid<struct EventTypeIdKind>;

Q_DECLARE_METATYPE(ThingId)
Q_DECLARE_METATYPE(ThingClassId)
Q_DECLARE_METATYPE(VendorId)
Q_DECLARE_METATYPE(PluginId)
Q_DECLARE_METATYPE(ParamTypeId)
Q_DECLARE_METATYPE(StateTypeId)
Q_DECLARE_METATYPE(ActionTypeId)
Q_DECLARE_METATYPE(EventTypeId)

namespace TypedUuids {
// True when typeId is the meta-type id of one of the id types above.
bool isIdType(int typeId);
} // namespace TypedUuids

#endif // TEVRA_TYPEDUUID_H
