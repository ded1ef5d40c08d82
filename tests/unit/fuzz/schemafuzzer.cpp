/*
 * Builds the params of one fuzzed request from a method's introspected schema. A call to params()
 * first decides whether the whole request is hostile, then walks the schema in three passes: thing
 * ids, then other values, then lists of objects. Each UUID that uuidFor() hands out is recorded in
 * m_requestIds, and later passes read it back, so that class or action ids follow the thing, and
 * param lists carry the params declared under those ids. fitting() recurses through lists, enum
 * and object references, and fittingBasic() makes the leaf values. Both m_hostile and m_requestIds
 * belong to one request, so params() resets them each time.
 */
#include "schemafuzzer.h"
#include "declaredvalues.h"
#include "fuzzvalues.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Schema keys starting with this prefix name optional params; keyName() strips it to get the real
// key.
const QString optionalPrefix = QStringLiteral("o:");
// Type strings starting with this prefix name an enum or object in the vocabulary rather than a
// basic type.
const QString referencePrefix = QStringLiteral("$ref:");

QString keyName(const QString &schemaKey)
{
    return schemaKey.startsWith(optionalPrefix) ? schemaKey.mid(optionalPrefix.size()) : schemaKey;
}

// The kind of id a key names, read from its name ("evChargerId", "actionTypeId").
QString idKindOf(const QString &key)
{
    // The order of the checks decides ambiguous names: "thingClassId" contains both "class" and
    // "thing", and it yields "class" because the first loop returns before the thing check runs.
    // Keys that match nothing fall into "seen", the bucket of every other id.
    const QString lower = key.toLower();
    for (const QString &kind : {QStringLiteral("action"), QStringLiteral("class"),
                                QStringLiteral("param"), QStringLiteral("state")}) {
        if (lower.contains(kind))
            return kind;
    }
    if (lower.contains(QLatin1String("thing")) || lower.contains(QLatin1String("charger"))
        || lower.contains(QLatin1String("car")) || lower.contains(QLatin1String("meter")))
        return QStringLiteral("thing");
    return QStringLiteral("seen");
}

} // namespace

SchemaFuzzer::SchemaFuzzer(const FuzzVocabulary &vocabulary, FuzzValues &values,
                           DeclaredValues &declared)
    : m_vocabulary(vocabulary)
    , m_values(values)
    , m_declared(declared)
{ }

QVariantMap SchemaFuzzer::params(const QVariantMap &schema)
{
    // About two requests in three are hostile; the rest fit their schema except for skipped
    // optional keys.
    m_hostile = m_values.chance(65);
    // Ids from the previous request must not steer the related ids or param lists of this one.
    m_requestIds.clear();
    QVariantMap params;
    for (int pass : {0, 1, 2}) {
        for (auto it = schema.constBegin(); it != schema.constEnd(); ++it) {
            if (generationPass(it.key(), it.value()) != pass)
                continue;
            const bool optional = it.key().startsWith(optionalPrefix);
            // An optional key is left out in 30% of cases, hostile or not.
            if (optional && m_values.chance(30))
                continue;
            const QString key = keyName(it.key());
            if (m_hostile && m_values.chance(10))
                continue; // a missing key, required or not
            const bool mutate = m_hostile && m_values.chance(35);
            // insert() replaces a key that is already present, so a pass never duplicates a key.
            params.insert(key, mutate ? hostile(it.value()) : fitting(it.value(), key, 0));
        }
    }
    // The unknown key gets a random text name; if that name equals a real key, insert() replaces
    // the value already generated.
    if (m_hostile && m_values.chance(10))
        params.insert(m_values.text(), m_values.anyValue());
    return params;
}

// Thing ids first, so that the action or class ids of the same request can
// belong to that thing, and param lists last, so that they can follow the
// class or action the request names.
int SchemaFuzzer::generationPass(const QString &schemaKey, const QVariant &type) const
{
    // A list of objects, the schema ["Object"], goes last so that every id of the request exists
    // before its param list is built.
    if (isObjectList(type))
        return 2;
    return idKindOf(keyName(schemaKey)) == QLatin1String("thing") ? 0 : 1;
}

bool SchemaFuzzer::isObjectList(const QVariant &type) const
{
    // Only a one-element list whose element is the type name "Object" counts; other lists are
    // lists of that element's type.
    return type.userType() == QMetaType::QVariantList && type.toList().count() == 1
        && type.toList().first().toString() == QLatin1String("Object");
}

QVariant SchemaFuzzer::fitting(const QVariant &type, const QString &key, int depth)
{
    // The declared list is used only when the request already holds ids, which the earlier passes
    // provide.
    if (isObjectList(type) && !m_requestIds.isEmpty() && m_values.chance(85))
        return declaredParamList();
    if (type.userType() == QMetaType::QVariantList) {
        QVariantList list;
        // Depth is capped at 3, so nested list schemas end in empty lists instead of recursing
        // without bound.
        if (depth < 3) {
            for (int i = m_values.below(4); i > 0; --i)
                list.append(fitting(type.toList().value(0), key, depth + 1));
        }
        return list;
    }
    const QString typeName = type.toString();
    if (!typeName.startsWith(referencePrefix))
        return fittingBasic(typeName, key);
    const QString reference = typeName.mid(referencePrefix.size());
    if (m_vocabulary.enums.contains(reference))
        return m_values.pick(m_vocabulary.enums.value(reference).toList());
    const QVariant objectSchema = m_vocabulary.objects.value(reference);
    // An object reference may itself name a list schema, which is filled like any other list.
    if (objectSchema.userType() == QMetaType::QVariantList)
        return fitting(objectSchema, key, depth + 1);
    return fittingObject(objectSchema.toMap(), depth + 1);
}

QVariant SchemaFuzzer::fittingObject(const QVariantMap &schema, int depth)
{
    QVariantMap object;
    for (auto it = schema.constBegin(); it != schema.constEnd(); ++it) {
        if (it.key().startsWith(optionalPrefix) && m_values.chance(40))
            continue;
        const QString key = keyName(it.key());
        const bool mutate = m_hostile && m_values.chance(25);
        object.insert(key, mutate ? hostile(it.value()) : fitting(it.value(), key, depth));
    }
    return object;
}

QVariant SchemaFuzzer::fittingBasic(const QString &typeName, const QString &key)
{
    if (typeName == QLatin1String("Bool"))
        return m_values.chance(50);
    // Most settings are percentages, fractions or small counts; values that
    // a handler accepts reach the read-back.
    if (typeName == QLatin1String("Int") || typeName == QLatin1String("Uint")) {
        if (m_values.chance(60))
            return m_values.integerIn(0, 100);
    }
    // With probability 60% a Double is a small number, either a fraction or a whole value: for
    // example 37 becomes 0.37 or 37.0.
    if (typeName == QLatin1String("Double") && m_values.chance(60))
        return m_values.below(101) / (m_values.chance(50) ? 100.0 : 1.0);
    if (typeName == QLatin1String("Int"))
        return m_values.integerIn(std::numeric_limits<qint32>::min(),
                                  std::numeric_limits<qint32>::max());
    if (typeName == QLatin1String("Uint"))
        return m_values.integerIn(0, std::numeric_limits<quint32>::max());
    if (typeName == QLatin1String("Double"))
        return m_values.number();
    if (typeName == QLatin1String("String"))
        return m_values.text();
    if (typeName == QLatin1String("Uuid"))
        return uuidFor(key);
    // toMap() turns a random non-map value into an empty map, so this always yields some object.
    if (typeName == QLatin1String("Object"))
        return m_values.anyValue(2).toMap();
    return m_values.anyValue();
}

QVariant SchemaFuzzer::uuidFor(const QString &key)
{
    // The pool starts with the known ids of the kind named by the key.
    QList<QUuid> pool = m_vocabulary.ids.value(idKindOf(key));
    // The first request id is the thing id from pass 0, so an "actionTypeId" is usually drawn from
    // that thing's class's action types. If the first id is unknown, the related list is empty and
    // the pool stays as it was.
    if (!m_requestIds.isEmpty() && m_values.chance(80)) {
        const QList<QUuid> related = m_vocabulary.relatedIds.value(m_requestIds.first());
        QList<QUuid> relatedOfKind;
        std::copy_if(related.cbegin(), related.cend(), std::back_inserter(relatedOfKind),
                     [&pool](const QUuid &id) { return pool.contains(id); });
        if (!relatedOfKind.isEmpty())
            pool = relatedOfKind;
    }
    // An empty pool, or a 10% chance, widens the choice to the ids of every kind, so ids of the
    // wrong kind are sent too.
    if (pool.isEmpty() || m_values.chance(10)) {
        pool.clear();
        for (const QList<QUuid> &ids : m_vocabulary.ids)
            pool.append(ids);
    }
    // A fresh random UUID stands for an id the core does not hold; a null UUID is chosen in 3% of
    // cases.
    QUuid id = pool.isEmpty() || m_values.chance(8) ? QUuid::createUuid() : m_values.pick(pool);
    if (m_values.chance(3))
        id = QUuid();
    // Even unknown or null ids are recorded, so later related lookups and param lists may find
    // nothing under them.
    m_requestIds.append(id);
    // Both the braced and the unbraced text forms are sent.
    return m_values.chance(50) ? id.toString() : id.toString(QUuid::WithoutBraces);
}

QVariant SchemaFuzzer::hostile(const QVariant &type)
{
    const QString typeName = type.toString();
    if (m_values.chance(80)
        && (typeName == QLatin1String("Uint") || typeName == QLatin1String("Int"))) {
        // Integer fields mostly get an integer from the whole range or a fraction, which their
        // declared type does not allow.
        return m_values.chance(50) ? m_values.integer() : QVariant(m_values.fraction());
    }
    return m_values.anyValue();
}

QVariant SchemaFuzzer::declaredParamList()
{
    ParamTypes declarations;
    // The declarations under every request id are joined in the order the ids were generated; ids
    // without declarations add nothing.
    for (const QUuid &id : qAsConst(m_requestIds))
        declarations.append(m_vocabulary.paramDeclarations.value(id));
    QVariantList list;
    for (const ParamType &declaration : qAsConst(declarations)) {
        if (m_values.chance(15))
            continue;
        const bool mutate = m_hostile && m_values.chance(40);
        list.append(QVariantMap {
            {QStringLiteral("paramTypeId"), declaration.id().toString()},
            {QStringLiteral("value"),
             mutate ? m_declared.hostile(declaration) : m_declared.fitting(declaration)}});
    }
    // A junk entry that is not a {paramTypeId, value} map is appended in some hostile requests.
    if (m_hostile && m_values.chance(10))
        list.append(m_values.anyValue());
    return list;
}
