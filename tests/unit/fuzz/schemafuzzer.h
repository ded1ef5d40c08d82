#ifndef SCHEMAFUZZER_H
#define SCHEMAFUZZER_H

#include <tevra/paramtypes.h>

#include <QHash>
#include <QMap>
#include <QUuid>
#include <QVariant>

class DeclaredValues;
class FuzzValues;

// What the fuzzer knows of the running core: the enums and objects of its
// introspection, the ids it holds (grouped by kind: "thing", "class",
// "action", "state", "param", "seen") and the params declared under a thing
// class id or an action type id.
struct FuzzVocabulary
{
    QVariantMap enums;
    QVariantMap objects;
    QMap<QString, QList<QUuid>> ids;
    QHash<QUuid, ParamTypes> paramDeclarations;
    // The ids that go with a thing's id: its class id and its class's action and state type ids.
    QHash<QUuid, QList<QUuid>> relatedIds;
};

// Builds the params of one request from a method's introspected params
// schema: either every value fitting its type, or some of them mistyped, out
// of their type's range, missing, null or joined by unknown keys. Lists of
// objects are filled with {"paramTypeId", "value"} entries of the params
// declared under an id the request already carries, the platform's form of
// thing params and action params.
class SchemaFuzzer
{
public:
    SchemaFuzzer(const FuzzVocabulary &vocabulary, FuzzValues &values, DeclaredValues &declared);

    QVariantMap params(const QVariantMap &schema);

private:
    QVariant fitting(const QVariant &type, const QString &key, int depth);
    QVariant hostile(const QVariant &type);
    QVariant fittingBasic(const QString &typeName, const QString &key);
    QVariant fittingObject(const QVariantMap &schema, int depth);
    QVariant uuidFor(const QString &key);
    QVariant declaredParamList();
    bool isObjectList(const QVariant &type) const;
    int generationPass(const QString &schemaKey, const QVariant &type) const;

    const FuzzVocabulary &m_vocabulary;
    FuzzValues &m_values;
    DeclaredValues &m_declared;
    bool m_hostile = false;
    QList<QUuid> m_requestIds;
};

#endif // SCHEMAFUZZER_H
