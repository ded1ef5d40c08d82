/*
 * Turns QVariant values into compact JSON bytes. Maps and lists are first rebuilt element by
 * element so that any uuid, plain or typed, becomes its string form before QJsonDocument sees it.
 * toJsonWithId builds an object whose "id" comes first by splicing the serialized message text
 * after it.
 */
#include "tevracore/jsontext.h"

#include <tevra/typeduuid.h>

#include <QJsonDocument>
#include <QUuid>

namespace tevraserver {

QByteArray JsonText::toJson(const QVariant &value)
{
    return QJsonDocument::fromVariant(toJsonCompatible(value)).toJson(QJsonDocument::Compact);
}

QByteArray JsonText::toJsonWithId(qint64 id, const QVariantMap &message)
{
    const QByteArray others = toJson(message);
    // Example: id 7 and {"a":1} give {"id":7,"a":1}; an empty message gives {"id":7}.
    QByteArray text = "{\"id\":" + QByteArray::number(id);
    // others is "{}" or "{...}".
    if (others.size() > 2)
        text += ',' + others.mid(1);
    else
        text += '}';
    return text;
}

QVariant JsonText::toJsonCompatible(const QVariant &value)
{
    const int type = value.userType();
    if (type == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = toJsonCompatible(it.value());
        return map;
    }
    if (type == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = toJsonCompatible(element);
        return list;
    }
    // Typed ids are registered as their own meta types, so they need their own check besides
    // QUuid.
    if (type == QMetaType::QUuid || TypedUuids::isIdType(type))
        return value.toUuid().toString();
    return value;
}

} // namespace tevraserver
