/*
 * Compares a sent value with its read-back and names the first place where they differ. difference
 * walks maps key by key and lists index by index, building a path as it goes. Scalars go to
 * sameScalar, which compares numbers by their double value and texts that spell ids by the id.
 * json renders values for the messages.
 */
#include "readback.h"

#include <tevra/jsonnumbers.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

namespace {

bool isNull(const QVariant &value)
{
    // Both an invalid QVariant and a JSON null count as null.
    return !value.isValid() || value.userType() == QMetaType::Nullptr;
}

bool spellsUuid(const QString &text)
{
    // The null id's spellings are listed explicitly, because QUuid parses them to null, just like
    // text that is not an id.
    return !QUuid(text).isNull() || text == QUuid().toString()
        || text == QUuid().toString(QUuid::WithoutBraces);
}

bool sameScalar(const QVariant &sent, const QVariant &readBack)
{
    if (JsonNumbers::isNumber(sent))
        return JsonNumbers::isNumber(readBack) && sent.toDouble() == readBack.toDouble();
    if (sent.userType() == QMetaType::QString && readBack.userType() == QMetaType::QString
        && spellsUuid(sent.toString()) && spellsUuid(readBack.toString()))
        return QUuid(sent.toString()) == QUuid(readBack.toString());
    // Otherwise both the type and the value must match, so the text "true" never equals the
    // boolean true.
    return sent.userType() == readBack.userType() && sent == readBack;
}

QString join(const QString &path, const QString &key)
{
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

} // namespace

namespace ReadBack {

QString json(const QVariant &value)
{
    const QJsonValue jsonValue = QJsonValue::fromVariant(value);
    if (jsonValue.isObject())
        return QString::fromUtf8(
            QJsonDocument(jsonValue.toObject()).toJson(QJsonDocument::Compact));
    if (jsonValue.isArray())
        return QString::fromUtf8(QJsonDocument(jsonValue.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument serializes only arrays and objects, so a scalar is wrapped in a one-item array
    // and the brackets are cut off: 5 becomes "[5]" and then "5".
    const QByteArray wrapped = QJsonDocument(QJsonArray {jsonValue}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

QString difference(const QVariant &sent, const QVariant &readBack, const QString &path)
{
    // A null sent value asks for nothing, so any read-back passes.
    if (isNull(sent))
        return QString();
    const QString where = path.isEmpty() ? QStringLiteral("the value") : path;
    if (sent.userType() == QMetaType::QVariantMap) {
        const QVariantMap sentMap = sent.toMap();
        const QVariantMap readMap = readBack.toMap();
        for (auto it = sentMap.constBegin(); it != sentMap.constEnd(); ++it) {
            // A key sent as null may be absent from the read-back; any other absent key fails here
            // before recursion.
            if (!isNull(it.value()) && !readMap.contains(it.key()))
                return QStringLiteral("%1 is missing from the read-back").arg(join(path, it.key()));
            const QString inner
                = difference(it.value(), readMap.value(it.key()), join(path, it.key()));
            if (!inner.isEmpty())
                return inner;
        }
        return QString();
    }
    if (sent.userType() == QMetaType::QVariantList) {
        const QVariantList sentList = sent.toList();
        const QVariantList readList = readBack.toList();
        // Lists must match in type and length before their items are compared, so [1,2] read back
        // as [1] fails here.
        if (readBack.userType() != QMetaType::QVariantList || readList.count() != sentList.count())
            return QStringLiteral("%1 was sent as %2, read back as %3")
                .arg(where, json(sent), json(readBack));
        for (int i = 0; i < sentList.count(); ++i) {
            const QString inner = difference(sentList.at(i), readList.at(i),
                                             QStringLiteral("%1[%2]").arg(where).arg(i));
            if (!inner.isEmpty())
                return inner;
        }
        return QString();
    }
    if (!sameScalar(sent, readBack))
        return QStringLiteral("%1 was sent as %2, read back as %3")
            .arg(where, json(sent), json(readBack));
    return QString();
}

} // namespace ReadBack
