/*
 * Registers each typed id class as a Qt meta type, with converters to and from QUuid and QString.
 * It also records the registered type ids, so isIdType can tell id types apart from other meta
 * types. Registration runs once at library load.
 */
#include "tevra/typeduuid.h"

#include <QSet>

namespace {

QSet<int> &idTypes()
{
    // A function-local static exists on first use, so registerIdTypes can fill it whatever the
    // static initialisation order.
    static QSet<int> types;
    return types;
}

template<typename Id>
void registerIdType(const char *name)
{
    const int typeId = qRegisterMetaType<Id>(name);
    idTypes().insert(typeId);
    QMetaType::registerConverter<Id, QUuid>();
    QMetaType::registerConverter<QUuid, Id>([](const QUuid &uuid) { return Id(uuid); });
    QMetaType::registerConverter<Id, QString>([](const Id &id) { return id.toString(); });
    QMetaType::registerConverter<QString, Id>([](const QString &text) { return Id(text); });
}

void registerIdTypes()
{
    registerIdType<ThingId>("ThingId");
    registerIdType<ThingClassId>("ThingClassId");
    registerIdType<VendorId>("VendorId");
    registerIdType<PluginId>("PluginId");
    registerIdType<ParamTypeId>("ParamTypeId");
    registerIdType<StateTypeId>("StateTypeId");
    registerIdType<ActionTypeId>("ActionTypeId");
    registerIdType<EventTypeId>("EventTypeId");
}

} // namespace

// Plug-ins and programs convert ids in QVariants before any of our code runs.
Q_CONSTRUCTOR_FUNCTION(registerIdTypes)

bool TypedUuids::isIdType(int typeId)
{
    return idTypes().contains(typeId);
}
