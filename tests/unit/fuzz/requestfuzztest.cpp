/*
 * Fuzzes the core's JSON-RPC API and the mock devices' HTTP control servers. initTestCase
 * introspects the API, adds one mock thing of each kind and learns ids and param declarations.
 * jsonRpcMethods then sends schema-driven requests for each method, and each accepted change is
 * read back through a getter, GetThings or the device's action history. Further tests send odd
 * ids, malformed lines, hostile and split HTTP requests, and a fixed table of declared-param
 * cases. Failures are collected per test function and reported together.
 */
#include "requestfuzztest.h"
#include "controlexchange.h"
#include "declaredvalues.h"
#include "fuzzvalues.h"
#include "jsonrpcprobe.h"
#include "readback.h"

#include <tevra/thingmanager.h>
#include <tevracore/tevracore.h>

#include <QJsonDocument>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// This seed is used when the environment gives no seed or one that is not a number.
const quint64 defaultSeed = 20240612;
const int defaultCasesPerMethod = 80;
const int replyTimeoutMs = 5000;
// Only methods of these namespaces are fuzzed, and each must appear in the introspection.
const QStringList fuzzedNamespaces {QStringLiteral("TevraEnergy"), QStringLiteral("Energy"),
                                    QStringLiteral("Integrations")};
// A control reply counts as complete only if it begins with this status line.
const QByteArray statusLine = QByteArrayLiteral("HTTP/1.0 200 Ok\r\n");
const QByteArray historyRequest = QByteArrayLiteral("GET /actionhistory HTTP/1.1\r\n\r\n");
const QByteArray clearHistoryRequest
    = QByteArrayLiteral("GET /clearactionhistory HTTP/1.1\r\n\r\n");

ThingManager *thingManager()
{
    return tevraserver::TevraCore::instance()->thingManager();
}

QVariantMap replyParams(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("params")).toMap();
}

QString methodNamespace(const QString &method)
{
    return method.section(QLatin1Char('.'), 0, 0);
}

// Keys prefixed "o:" mark optional params, and any other key is required, so a schema of only "o:"
// keys can be called with no params.
bool hasRequiredParams(const QVariantMap &methodDefinition)
{
    const QVariantMap params = methodDefinition.value(QStringLiteral("params")).toMap();
    for (const QString &key : params.keys()) {
        if (!key.startsWith(QLatin1String("o:")))
            return true;
    }
    return false;
}

// Every text in a reply that spells an id, so that later requests can name it.
void collectIds(const QVariant &value, QList<QUuid> &ids)
{
    if (value.userType() == QMetaType::QVariantMap) {
        for (const QVariant &inner : value.toMap())
            collectIds(inner, ids);
    } else if (value.userType() == QMetaType::QVariantList) {
        for (const QVariant &inner : value.toList())
            collectIds(inner, ids);
    } else if (value.userType() == QMetaType::QString && !QUuid(value.toString()).isNull()
               && !ids.contains(QUuid(value.toString()))) {
        ids.append(QUuid(value.toString()));
    }
}

// Keys pass through QUuid, so braced and unbraced ids land on the same key; a later entry with the
// same id replaces an earlier one.
QVariantMap paramValuesById(const QVariantList &params)
{
    QVariantMap values;
    for (const QVariant &entry : params) {
        const QVariantMap param = entry.toMap();
        values.insert(QUuid(param.value(QStringLiteral("paramTypeId")).toString()).toString(),
                      param.value(QStringLiteral("value")));
    }
    return values;
}

QString referencedName(const QVariantMap &schema, const QString &key)
{
    // The key is looked up as required and then as optional. "$ref:Name" yields "Name", and any
    // other type yields empty.
    const QString type = schema.value(key, schema.value(QStringLiteral("o:") + key)).toString();
    return type.startsWith(QLatin1String("$ref:")) ? type.mid(5) : QString();
}

// The read entry that holds the sent entry's required ids ("evChargerId").
QVariant matchingEntry(const QVariantMap &sent, const QVariantList &entries,
                       const QVariantMap &objectSchema)
{
    for (const QVariant &entry : entries) {
        bool sameIds = true;
        // Only required keys ending in "Id" are compared, so a schema without such keys makes the
        // first entry match.
        for (auto key = objectSchema.constBegin(); key != objectSchema.constEnd(); ++key) {
            if (key.key().endsWith(QLatin1String("Id"))
                && !key.key().startsWith(QLatin1String("o:")))
                sameIds = sameIds
                    && ReadBack::difference(sent.value(key.key()), entry.toMap().value(key.key()))
                           .isEmpty();
        }
        if (sameIds)
            return entry;
    }
    return QVariant();
}

// The manager turns a target-time configuration without a future target time
// into a plain eco one in the cycle that the accepted change runs; that mode
// is then what the getter reports.
QVariant withoutTargetTimeFallback(const QVariant &sent, const QVariant &readBack)
{
    const QString modeKey = QStringLiteral("chargingMode");
    QVariantMap configuration = sent.toMap();
    // The fallback applies only when target-time was sent and plain eco is read back; in every
    // other case the sent value is expected as it is.
    if (configuration.value(modeKey) != QLatin1String("ChargingModeEcoWithTargetTime")
        || readBack.toMap().value(modeKey) != QLatin1String("ChargingModeEco"))
        return sent;
    configuration.insert(modeKey, QStringLiteral("ChargingModeEco"));
    return configuration;
}

// Disabling the spot market does not look at the provider id: the read-back
// keeps the provider that was configured before.
QVariantMap withoutIgnoredParams(const QString &method, const QVariantMap &params)
{
    QVariantMap read = params;
    if (method == QLatin1String("TevraEnergy.SetSpotMarketConfiguration")
        && params.value(QStringLiteral("enabled")) == QVariant(false))
        read.remove(QStringLiteral("providerId"));
    return read;
}

// Bytes as text with CR, LF and other control bytes spelled out.
QString printable(const QByteArray &bytes)
{
    QString text;
    for (const char byte : bytes) {
        // For example, the bytes CR, LF and 0x01 become "\r\n\x01".
        if (byte == '\r')
            text += QStringLiteral("\\r");
        else if (byte == '\n')
            text += QStringLiteral("\\n");
        else if (static_cast<uchar>(byte) < 0x20 || static_cast<uchar>(byte) >= 0x7f)
            text += QStringLiteral("\\x%1").arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(byte);
    }
    return text;
}

QString outcomeText(const ControlOutcome &outcome)
{
    // At most 60 bytes of the reply are shown, so two differing outcomes fit in one failure line.
    return (outcome.reply.isEmpty() ? QStringLiteral("no reply")
                                    : printable(outcome.reply.left(60)))
        + (outcome.closedByServer ? QStringLiteral(", closed") : QStringLiteral(", left open"));
}

QByteArray replyBody(const QByteArray &reply)
{
    const int headEnd = reply.indexOf("\r\n\r\n");
    // The result is empty when the head has no blank line ending it, as with a reply cut short.
    return headEnd < 0 ? QByteArray() : reply.mid(headEnd + 4);
}

} // namespace

RequestFuzzTest::RequestFuzzTest(QObject *parent)
    : EnergyTestBase(parent)
{
    bool ok = false;
    // A missing or unparsable seed falls back to the default, and a case count of zero or below
    // falls back likewise.
    m_seed = qEnvironmentVariable("TEVRA_FUZZ_SEED").toULongLong(&ok);
    if (!ok)
        m_seed = defaultSeed;
    m_casesPerMethod = qEnvironmentVariableIntValue("TEVRA_FUZZ_CASES", &ok);
    if (!ok || m_casesPerMethod <= 0)
        m_casesPerMethod = defaultCasesPerMethod;
}

void RequestFuzzTest::initTestCase()
{
    qInfo("Fuzz seed %llu, %d cases per method (TEVRA_FUZZ_SEED, TEVRA_FUZZ_CASES)",
          static_cast<unsigned long long>(m_seed), m_casesPerMethod);
    // Thousands of refused requests would bury the failures in warnings.
    EnergyTestBase::initTestCase(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    // Without the transport no probe can be made, and every later step uses the probe.
    QVERIFY2(m_mockTcpServer, "The core did not start");
    m_probe = new JsonRpcProbe(m_mockTcpServer, replyTimeoutMs, this);
    const QVariantMap introspection
        = replyParams(m_probe->call(QStringLiteral("JSONRPC.Introspect"), QVariantMap()));
    m_methods = introspection.value(QStringLiteral("methods")).toMap();
    m_vocabulary.enums = introspection.value(QStringLiteral("enums")).toMap();
    m_vocabulary.objects = introspection.value(QStringLiteral("objects")).toMap();
    for (const QString &nameSpace : fuzzedNamespaces) {
        const auto methodInNamespace
            = [&nameSpace](const QString &method) { return methodNamespace(method) == nameSpace; };
        // This stops a run that would test nothing because a namespace no longer appears in the
        // API.
        QVERIFY2(std::any_of(m_methods.keyBegin(), m_methods.keyEnd(), methodInNamespace),
                 qPrintable(QStringLiteral("The introspection lists no method of ") + nameSpace));
    }
    addBaseThings();
    // A failed QVERIFY2 inside learnBaseThingIds only returns from that function, so the failure
    // is checked here before getters are called.
    if (QTest::currentTestFailed())
        return;
    learnVocabulary();
}

void RequestFuzzTest::cleanupTestCase()
{
    delete m_probe;
    m_probe = nullptr;
    EnergyTestBase::cleanupTestCase();
}

void RequestFuzzTest::init()
{
    EnergyTestBase::init();
    // Each test function starts with one thing of each kind and with their ids learned again.
    addBaseThings();
}

ThingId RequestFuzzTest::addBaseThing(MockKind kind)
{
    switch (kind) {
    case MockMeter:
        return addMeter(0);
    case MockCar:
        return addCar(0);
    case MockCharger:
        return addCharger(QStringLiteral("ABC"), 0, 32);
    case MockPhaseSwitchingCharger:
        return addPhaseSwitchingCharger(QStringLiteral("ABC"), 0, 32);
    case MockSimpleCharger:
        return addSimpleCharger(0, 16);
    case MockEnergyStorage:
        return addEnergyStorage(10000, 0, 5000, 5000);
    case MockDcVehicle:
        return addDcVehicle(0);
    default:
        // The DC charger takes the default branch, as would any kind not listed above.
        return addDcCharger(0, 0, 11000, 0, 11000);
    }
}

void RequestFuzzTest::addBaseThings()
{
    // Kinds run 0..MockKindCount-1 and index both m_baseThings and mockPorts.
    for (int kind = 0; kind < MockKindCount; ++kind)
        m_baseThings[kind] = addBaseThing(static_cast<MockKind>(kind));
    learnBaseThingIds();
}

void RequestFuzzTest::learnBaseThingIds()
{
    // The current base ids form the "thing" vocabulary, and restoreBaseThings treats every thing
    // outside this list as one a case added.
    m_vocabulary.ids[QStringLiteral("thing")]
        = QList<QUuid>(m_baseThings.cbegin(), m_baseThings.cend());
    // relatedIds maps each base thing to its class, action type and state type ids. It is rebuilt
    // from scratch, so a replaced thing leaves no stale entry.
    m_vocabulary.relatedIds.clear();
    for (int kind = 0; kind < MockKindCount; ++kind) {
        const ThingId thingId = m_baseThings[kind];
        const Thing *thing = thingManager()->thingById(thingId);
        QVERIFY2(thing,
                 qPrintable(QStringLiteral("The set-up could not add the mock thing of kind %1 "
                                           "on port %2")
                                .arg(kind)
                                .arg(mockPorts[kind])));
        const ThingClass thingClass = thing->thingClass();
        QList<QUuid> &related = m_vocabulary.relatedIds[thingId];
        related.append(thingClass.id());
        for (const ActionType &actionType : thingClass.actionTypes())
            related.append(actionType.id());
        for (const StateType &stateType : thingClass.stateTypes())
            related.append(stateType.id());
    }
}

// Removes what a case added and adds again what a case removed, so that every
// case finds one thing of each kind on its port.
void RequestFuzzTest::restoreBaseThings()
{
    bool changed = false;
    for (Thing *thing : thingManager()->thingList()) {
        // Any thing outside the base list was added by a case and is removed.
        if (!m_vocabulary.ids.value(QStringLiteral("thing")).contains(thing->id())) {
            removeThing(thing->id());
            changed = true;
        }
    }
    for (int kind = 0; kind < MockKindCount; ++kind) {
        // A base thing that a case removed is added again under a new id, which is why the ids are
        // relearned below.
        if (!thingManager()->thingById(m_baseThings[kind])) {
            m_baseThings[kind] = addBaseThing(static_cast<MockKind>(kind));
            changed = true;
        }
    }
    if (changed)
        learnBaseThingIds();
}

quint16 RequestFuzzTest::portOfThing(const QUuid &thingId) const
{
    for (int kind = 0; kind < MockKindCount; ++kind) {
        if (m_baseThings[kind] == thingId)
            return mockPorts[kind];
    }
    // 0 means the id belongs to no base thing, and callers then skip the device-side steps.
    return 0;
}

// The thing model's ids and declarations, and every id that the fuzzed
// namespaces' parameterless getters report.
void RequestFuzzTest::learnVocabulary()
{
    // Every supported class contributes, not only the ones with base things, so requests can also
    // name classes and actions of things that are absent.
    for (const ThingClass &thingClass : thingManager()->supportedThings()) {
        m_vocabulary.ids[QStringLiteral("class")].append(thingClass.id());
        // Declarations are keyed by class id for thing params and by action type id for action
        // params.
        m_vocabulary.paramDeclarations.insert(thingClass.id(), thingClass.paramTypes());
        for (const ActionType &actionType : thingClass.actionTypes()) {
            m_vocabulary.ids[QStringLiteral("action")].append(actionType.id());
            m_vocabulary.paramDeclarations.insert(actionType.id(), actionType.paramTypes());
            for (const ParamType &paramType : actionType.paramTypes())
                m_vocabulary.ids[QStringLiteral("param")].append(paramType.id());
        }
        for (const StateType &stateType : thingClass.stateTypes())
            m_vocabulary.ids[QStringLiteral("state")].append(stateType.id());
        for (const ParamType &paramType : thingClass.paramTypes())
            m_vocabulary.ids[QStringLiteral("param")].append(paramType.id());
    }
    QList<QUuid> &seen = m_vocabulary.ids[QStringLiteral("seen")];
    for (auto it = m_methods.constBegin(); it != m_methods.constEnd(); ++it) {
        // Only parameterless "Get" methods of the fuzzed namespaces are called, and any text in
        // their replies that parses as an id is kept.
        if (fuzzedNamespaces.contains(methodNamespace(it.key())) && !hasRequiredParams(it->toMap())
            && it.key().section(QLatin1Char('.'), 1).startsWith(QLatin1String("Get")))
            collectIds(m_probe->call(it.key(), QVariantMap()), seen);
    }
}

QString RequestFuzzTest::firstPlainGetter() const
{
    // QVariantMap iterates in key order, so the result is the alphabetically first method of the
    // namespace that needs no params.
    for (auto it = m_methods.constBegin(); it != m_methods.constEnd(); ++it) {
        if (methodNamespace(it.key()) == QLatin1String("TevraEnergy")
            && !hasRequiredParams(it->toMap()))
            return it.key();
    }
    return QString();
}

bool RequestFuzzTest::succeeded(const QVariantMap &reply)
{
    // Success needs status "success" and no params key ending in "Error" unless its value ends in
    // "NoError". A thingError of ThingErrorNoError passes; ThingErrorInvalidParameter does not.
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("success"))
        return false;
    const QVariantMap params = replyParams(reply);
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (it.key().endsWith(QLatin1String("Error"))
            && !it.value().toString().endsWith(QLatin1String("NoError")))
            return false;
    }
    return true;
}

void RequestFuzzTest::failOn(const QStringList &failures)
{
    if (failures.isEmpty())
        return;
    // At most 12 failures are printed, after a count of all of them.
    const int shown = std::min(12, int(failures.count()));
    QString message = QStringLiteral("%1 failing cases").arg(failures.count());
    if (shown < failures.count())
        message += QStringLiteral(", the first %1").arg(shown);
    message += QStringLiteral(":\n") + failures.mid(0, shown).join(QStringLiteral("\n"));
    QFAIL(qPrintable(message));
}

void RequestFuzzTest::jsonRpcMethods_data()
{
    QTest::addColumn<QString>("method");
    // Each data row is named after its method, so one method can be rerun on its own.
    for (const QString &method : m_methods.keys()) {
        if (fuzzedNamespaces.contains(methodNamespace(method)))
            QTest::newRow(qPrintable(method)) << method;
    }
}

void RequestFuzzTest::jsonRpcMethods()
{
    QFETCH(QString, method);
    // Seeding by the method name keeps a method's cases the same no matter which methods run
    // before it.
    FuzzValues values(m_seed, method.toUtf8());
    // Port params take ports 10..19 above the meter's mock port, a band this test treats as its
    // own.
    DeclaredValues declared(values, mockPorts[MockMeter] + 10, mockPorts[MockMeter] + 19);
    SchemaFuzzer fuzzer(m_vocabulary, values, declared);
    QStringList failures;
    // The loop stops once anything, such as relearning the base things, has marked the test
    // failed; ordinary mismatches are only collected.
    for (int caseId = 1; caseId <= m_casesPerMethod && !QTest::currentTestFailed(); ++caseId)
        runMethodCase(method, fuzzer, caseId, failures);
    failOn(failures);
}

void RequestFuzzTest::runMethodCase(const QString &method, SchemaFuzzer &fuzzer, int caseId,
                                    QStringList &failures)
{
    const QVariantMap schema
        = m_methods.value(method).toMap().value(QStringLiteral("params")).toMap();
    const QVariantMap params = fuzzer.params(schema);
    const QByteArray request = JsonRpcProbe::requestLine(caseId, method, params);
    // A base thing's id yields its device port, and its history is cleared so the later check sees
    // only this case's action. A missing or foreign thingId yields 0 and nothing is cleared.
    const quint16 historyPort
        = portOfThing(QUuid(params.value(QStringLiteral("thingId")).toString()));
    if (historyPort)
        ControlExchange::run(historyPort, {clearHistoryRequest}, replyTimeoutMs);

    const QByteArray replyText = m_probe->exchange(request);
    const QVariantMap reply = QJsonDocument::fromJson(replyText).toVariant().toMap();
    QString failure;
    // The checks run in order: no reply, then a wrong id, then a read-back only for a successful
    // reply. A refused request is not a failure.
    if (replyText.isEmpty())
        failure = QStringLiteral("no reply within %1 ms").arg(replyTimeoutMs);
    else if (reply.value(QStringLiteral("id")) != caseId)
        failure = QStringLiteral("the reply does not carry the request's id %1").arg(caseId);
    else if (succeeded(reply))
        failure = readBackFailure(method, params, reply);
    if (!failure.isEmpty())
        failures.append(
            QStringLiteral("%1 case %2: %3\n  sent  %4\n  reply %5")
                .arg(method)
                .arg(caseId)
                .arg(failure, QString::fromUtf8(request), QString::fromUtf8(replyText)));
    // Integrations calls may add or remove things, so the base set is restored after each case.
    if (methodNamespace(method) == QLatin1String("Integrations"))
        restoreBaseThings();
}

QString RequestFuzzTest::readBackFailure(const QString &method, const QVariantMap &params,
                                         const QVariantMap &reply)
{
    // AddThing and ExecuteAction have their own checks; every other method is checked as a setter,
    // which passes at once for names not starting with "Set".
    if (method == QLatin1String("Integrations.AddThing"))
        return addedThingFailure(params, reply);
    if (method == QLatin1String("Integrations.ExecuteAction"))
        return executedActionFailure(params);
    return setterReadBackFailure(method, params);
}

// "Set<Name>" is read back with "Get<Name>", or with "Get<Name>s" whose list
// holds the entry with the sent entry's required ids.
QString RequestFuzzTest::setterReadBackFailure(const QString &method, const QVariantMap &params)
{
    const QString name = method.section(QLatin1Char('.'), 1);
    if (!name.startsWith(QLatin1String("Set")))
        return QString();
    QString getter = methodNamespace(method) + QStringLiteral(".Get") + name.mid(3);
    if (!m_methods.contains(getter))
        getter += QLatin1Char('s');
    // A getter that needs params cannot be called blind, so setters without a parameterless getter
    // go unchecked.
    if (!m_methods.contains(getter) || hasRequiredParams(m_methods.value(getter).toMap()))
        return QString();
    const QVariantMap readReply = m_probe->call(getter, QVariantMap());
    if (!succeeded(readReply))
        return QStringLiteral("the read-back %1 failed: %2").arg(getter, ReadBack::json(readReply));
    const QVariantMap readBack = replyParams(readReply);
    const QVariantMap schema
        = m_methods.value(method).toMap().value(QStringLiteral("params")).toMap();
    const QVariantMap expected = withoutIgnoredParams(method, params);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QVariant readValue = readBack.value(it.key());
        if (!readBack.contains(it.key())) {
            // A key the getter lacks may appear pluralised as a list, such as "configuration"
            // inside "configurations". The entry is then chosen by its required ids, using the
            // object schema that the setter's param references.
            const QVariantList entries = readBack.value(it.key() + QLatin1Char('s')).toList();
            if (!readBack.contains(it.key() + QLatin1Char('s')))
                continue; // the getter does not report this value
            readValue = matchingEntry(
                it.value().toMap(), entries,
                m_vocabulary.objects.value(referencedName(schema, it.key())).toMap());
        }
        // The target-time fallback changes only the expected value, so a legitimate switch to
        // plain eco is not reported.
        const QString difference = ReadBack::difference(
            withoutTargetTimeFallback(it.value(), readValue), readValue, it.key());
        if (!difference.isEmpty())
            return QStringLiteral("%1 (read back with %2: %3)")
                .arg(difference, getter, ReadBack::json(readBack));
    }
    return QString();
}

// Thing params must fit their declarations and come back as sent.
QString RequestFuzzTest::addedThingFailure(const QVariantMap &params, const QVariantMap &reply)
{
    // The new thing is read back by the id that the reply gave.
    const QString thingId = replyParams(reply).value(QStringLiteral("thingId")).toString();
    const QVariantMap readReply = m_probe->call(QStringLiteral("Integrations.GetThings"),
                                                {{QStringLiteral("thingId"), thingId}});
    const QVariantMap thing
        = replyParams(readReply).value(QStringLiteral("things")).toList().value(0).toMap();
    // Only the first listed thing is read; if none is listed, every read value is null.
    const QVariantMap readValues = paramValuesById(thing.value(QStringLiteral("params")).toList());
    const ThingClass thingClass = thingManager()->findThingClass(
        ThingClassId(QUuid(params.value(QStringLiteral("thingClassId")).toString())));
    const QVariantMap sentValues
        = paramValuesById(params.value(QStringLiteral("thingParams")).toList());
    for (auto it = sentValues.constBegin(); it != sentValues.constEnd(); ++it) {
        const ParamType declaration
            = thingClass.paramTypes().findById(ParamTypeId(QUuid(it.key())));
        // Params the class does not declare are skipped, and their acceptance is not judged here.
        if (!declaration.isValid())
            continue;
        // An accepted value that breaks its declaration fails before any read-back is compared.
        const QString mismatch = DeclaredValues::mismatch(declaration, it.value());
        if (!mismatch.isEmpty())
            return QStringLiteral("thing param \"%1\" %2 accepted although %3")
                .arg(declaration.name(), ReadBack::json(it.value()), mismatch);
        const QString difference
            = ReadBack::difference(it.value(), readValues.value(it.key()),
                                   QStringLiteral("thing param \"%1\"").arg(declaration.name()));
        if (!difference.isEmpty())
            return difference + QStringLiteral(" (Integrations.GetThings)");
    }
    return QString();
}

// Action params must fit their declarations and reach the device as sent.
QString RequestFuzzTest::executedActionFailure(const QVariantMap &params)
{
    const QUuid thingId(params.value(QStringLiteral("thingId")).toString());
    const QUuid actionTypeId(params.value(QStringLiteral("actionTypeId")).toString());
    const Thing *thing = thingManager()->thingById(ThingId(thingId));
    // ExecuteAction reported success, so the thing must exist.
    if (!thing)
        return QStringLiteral("success for a thing that does not exist");
    const ActionType actionType
        = thing->thingClass().actionTypes().findById(ActionTypeId(actionTypeId));
    const QVariantMap sentValues = paramValuesById(params.value(QStringLiteral("params")).toList());
    for (auto it = sentValues.constBegin(); it != sentValues.constEnd(); ++it) {
        const ParamType declaration
            = actionType.paramTypes().findById(ParamTypeId(QUuid(it.key())));
        // Unlike a thing param, an undeclared action param in an accepted request counts as a
        // failure.
        const QString mismatch = declaration.isValid()
            ? DeclaredValues::mismatch(declaration, it.value())
            : QStringLiteral("the action declares no such param");
        if (!mismatch.isEmpty())
            return QStringLiteral("action \"%1\" param %2 = %3 accepted although %4")
                .arg(actionType.name(), it.key(), ReadBack::json(it.value()), mismatch);
    }
    const quint16 port = portOfThing(thingId);
    if (!port)
        return QString();
    // Only the first history entry of the same action type is compared. runMethodCase cleared the
    // history before the request, so entries come from this case.
    for (const QVariant &entry : actionHistory(port)) {
        const QVariantMap executed = entry.toMap();
        if (QUuid(executed.value(QStringLiteral("actionTypeId")).toString()) != actionTypeId)
            continue;
        const QVariantMap deviceValues
            = paramValuesById(executed.value(QStringLiteral("params")).toList());
        // Both sides are keyed by normalised param id, so ids match whatever their braces.
        const QString difference = ReadBack::difference(
            sentValues, deviceValues, QStringLiteral("action \"%1\"").arg(actionType.name()));
        return difference.isEmpty() ? QString() : difference + QStringLiteral(" (/actionhistory)");
    }
    return QStringLiteral("action \"%1\" succeeded but is not in the device's /actionhistory")
        .arg(actionType.name());
}

QVariantList RequestFuzzTest::actionHistory(quint16 port)
{
    const ControlOutcome outcome = ControlExchange::run(port, {historyRequest}, replyTimeoutMs);
    // An unreachable device or a reply without a body parses to an empty list.
    return QJsonDocument::fromJson(replyBody(outcome.reply)).toVariant().toList();
}

// Ids of every JSON kind: an integer id comes back as sent, any other id
// either as sent or with an error reply.
void RequestFuzzTest::requestIds()
{
    const QString method = firstPlainGetter();
    QVERIFY(!method.isEmpty());
    FuzzValues values(m_seed, "requestIds");
    // Integers beyond 2^53 are not held exactly by doubles, so such ids do not count as integral.
    const double exactLimit = std::pow(2.0, 53);
    QStringList failures;
    for (int i = 0; i < m_casesPerMethod * 2; ++i) {
        const QVariant id = values.chance(50) ? values.integer() : values.anyValue();
        const QByteArray request = JsonRpcProbe::requestLine(id, method, QVariantMap());
        const QByteArray replyText = m_probe->exchange(request);
        const QVariantMap reply = QJsonDocument::fromJson(replyText).toVariant().toMap();
        const double number = id.toDouble();
        // Only numbers count as integral ids; texts, booleans and null are excluded even when they
        // convert to a whole double, as "5" would.
        const bool integral = id.canConvert<double>() && id.userType() != QMetaType::QString
            && id.userType() != QMetaType::Bool && id.userType() != QMetaType::Nullptr
            && std::floor(number) == number && std::fabs(number) <= exactLimit;
        const bool sameId = ReadBack::difference(id, reply.value(QStringLiteral("id"))).isEmpty()
            && !reply.value(QStringLiteral("id")).isNull();
        QString failure;
        if (replyText.isEmpty())
            failure = QStringLiteral("no reply within %1 ms").arg(replyTimeoutMs);
        else if (integral && !sameId)
            failure = QStringLiteral("the integer id is not answered as sent");
        else if (!sameId && reply.value(QStringLiteral("status")) != QLatin1String("error"))
            failure = QStringLiteral("a non-integer id is answered with another id and no error");
        if (!failure.isEmpty())
            failures.append(QStringLiteral("%1: %2\n  sent  %3\n  reply %4")
                                .arg(method, failure, QString::fromUtf8(request),
                                     QString::fromUtf8(replyText)));
    }
    failOn(failures);
}

// Broken JSON and broken envelopes: each line gets its error reply, and the
// core keeps serving.
void RequestFuzzTest::malformedLines()
{
    FuzzValues values(m_seed, "malformedLines");
    const QStringList methods = m_methods.keys();
    QStringList failures;
    for (int i = 0; i < m_casesPerMethod * 3; ++i) {
        QByteArray line = values.garbageLine();
        // Half the lines become well-formed JSON envelopes whose method or params may be of the
        // wrong kind.
        if (values.chance(50)) {
            QVariantMap envelope {{QStringLiteral("id"), i}};
            if (values.chance(80))
                envelope.insert(QStringLiteral("method"),
                                values.chance(70) ? QVariant(values.pick(methods))
                                                  : values.anyValue());
            if (values.chance(80))
                envelope.insert(QStringLiteral("params"), values.anyValue());
            line = QJsonDocument::fromVariant(envelope).toJson(QJsonDocument::Compact);
        }
        const QByteArray replyText = m_probe->exchange(line);
        const QVariantMap reply = QJsonDocument::fromJson(replyText).toVariant().toMap();
        // Any reply with a status passes; only a missing or unparseable reply counts as a failure.
        if (!reply.contains(QStringLiteral("status")))
            failures.append(QStringLiteral("no reply within %1 ms\n  sent  %2\n  reply %3")
                                .arg(replyTimeoutMs)
                                .arg(printable(line.left(400)), QString::fromUtf8(replyText)));
        // An envelope can call any method, including ones that add or remove things, so the base
        // set is restored after each line.
        restoreBaseThings();
        if (QTest::currentTestFailed())
            return;
    }
    // A final call checks that the core still serves after all the lines.
    QVERIFY2(succeeded(m_probe->call(firstPlainGetter(), QVariantMap())),
             "The core stopped serving after the malformed lines");
    failOn(failures);
}

// Requests of every shape to each mock thing's control server: a well-formed
// request is answered and the connection closed; after any other bytes the
// server still answers the next client.
void RequestFuzzTest::controlServers()
{
    QStringList failures;
    for (int kind = 0; kind < MockKindCount; ++kind) {
        const Thing *thing = thingManager()->thingById(m_baseThings[kind]);
        QVERIFY(thing);
        // Each thing class gets its own stream of values.
        FuzzValues values(m_seed, "controlServers/" + thing->thingClass().name().toUtf8());
        for (int i = 0; i < m_casesPerMethod; ++i) {
            bool wellFormed = false;
            const QByteArray request = controlRequest(values, thing, wellFormed);
            const QString failure = controlCaseFailure(mockPorts[kind], request, wellFormed);
            if (!failure.isEmpty())
                failures.append(QStringLiteral("%1 on port %2: %3\n  sent  %4 (%5 bytes)")
                                    .arg(thing->name(), QString::number(mockPorts[kind]), failure,
                                         printable(request.left(400)),
                                         QString::number(request.size())));
        }
    }
    failOn(failures);
}

QByteArray RequestFuzzTest::controlRequest(FuzzValues &values, const Thing *thing, bool &wellFormed)
{
    static const QList<QByteArray> methods {"GET", "POST", "PUT", "DELETE", "X"};
    static const QList<QByteArray> paths {
        "/setstates", "/setstates", "/setstates", "/actionhistory", "/clearactionhistory",
        "/",          "/x",         "/SETSTATES", "/setstates/",    "/%73etstates"};
    static const QList<QByteArray> versions {"HTTP/1.1", "HTTP/1.0", "xHTTPx"};
    static const QList<QByteArray> stateValues {
        "1e308", "-1e308", "nan", "inf", "-inf", "4294967297", "-2147483649", "3.7", "",
        "true",  "false",  "abc", "100", "0",    "-1",         "A",           "ABC", "%ff%00"};
    // In 70% of cases the request has a request line, an optional header and a blank line, and a
    // complete reply is expected whatever method, path or version it names.
    wellFormed = values.chance(70);
    if (!wellFormed) {
        static const QList<QByteArray> broken {"GET /\r\n\r\n",
                                               " GET / HTTP/1.1\r\n\r\n",
                                               "GET /a b HTTP/1.1\r\n\r\n",
                                               "\r\n\r\n",
                                               "GET / HTTP/1.1\r\n",
                                               QByteArray(9000, 'A'),
                                               QByteArray("GET /\0 HTTP/1.1\r\n\r\n", 20)};
        // The other cases send either a fixed broken request or up to 600 random bytes.
        return values.chance(50) ? values.pick(broken) : values.garbageBytes(600);
    }
    QByteArray query;
    for (int i = values.below(6); i > 0; --i) {
        // Keys are mostly real state names of the thing's class, otherwise random text cut to 200
        // characters.
        const QString key = values.chance(80) && !thing->thingClass().stateTypes().isEmpty()
            ? values.pick<StateType>(thing->thingClass().stateTypes()).name()
            : values.text().left(200);
        // Short enough that the head stays under the servers' head size limit.
        const QByteArray value
            = values.chance(70) ? values.pick(stateValues) : values.text().left(200).toUtf8();
        // Keys and values are percent-encoded, so a value such as "%ff%00" arrives encoded once
        // more.
        query += (query.isEmpty() ? "?" : "&") + QUrl::toPercentEncoding(key) + '='
            + QUrl::toPercentEncoding(QString::fromUtf8(value));
    }
    QByteArray request = values.pick(methods) + ' ' + values.pick(paths) + query + ' '
        + values.pick(versions) + "\r\n";
    if (values.chance(50))
        request += "Content-Type: application/json\r\n";
    request += "\r\n";
    // One request in five carries stray bytes after the head.
    if (values.chance(20))
        request += values.garbageBytes(200);
    return request;
}

QString RequestFuzzTest::controlCaseFailure(quint16 port, const QByteArray &request,
                                            bool wellFormed)
{
    const ControlOutcome outcome
        = ControlExchange::run(port, {request}, wellFormed ? replyTimeoutMs : 10);
    if (!outcome.connected)
        return QStringLiteral("could not connect");
    if (wellFormed) {
        // A well-formed request must draw the status line and then be closed by the server.
        if (!outcome.reply.startsWith(statusLine) || !outcome.closedByServer)
            return QStringLiteral("no complete reply within %1 ms: %2")
                .arg(replyTimeoutMs)
                .arg(printable(outcome.reply.left(200)));
        // Only JSON replies are checked further: the Content-Length header must equal the body's
        // size, and the body must parse as an array.
        if (outcome.reply.contains("Content-Type: application/json")) {
            const QByteArray body = replyBody(outcome.reply);
            if (!outcome.reply.contains("Content-Length: " + QByteArray::number(body.size()))
                || !QJsonDocument::fromJson(body).isArray())
                return QStringLiteral(
                           "the action history is no JSON array of the announced length: %1")
                    .arg(printable(outcome.reply.left(300)));
        }
        return QString();
    }
    // A fresh connection asking for the history checks that the server still serves after the
    // malformed bytes.
    const ControlOutcome probe = ControlExchange::run(port, {historyRequest}, replyTimeoutMs);
    if (!probe.reply.startsWith(statusLine))
        return QStringLiteral("the server stopped answering afterwards");
    return QString();
}

// Whether a request is answered, and how, must not depend on how TCP splits
// its bytes.
void RequestFuzzTest::controlRequestSplits()
{
    // Each request is sent whole and then split in two at three random points. The split outcome
    // must equal the whole one in connection, close and reply bytes.
    static const QList<QByteArray> requests {
        "GET / HTTP/1.1\r\n\r\n",
        "GET /clearactionhistory HTTP/1.0\r\nA: b\r\n\r\n",
        "GET /\r\n\r\n",
        " GET / HTTP/1.1\r\n\r\n",
        "GET /\r\n\r\nGET / HTTP/1.1\r\n\r\n",
        "GET\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\n\r\nGET /x HTTP/1.1\r\n\r\n",
    };
    // The wait is short, because requests that leave the connection open take the full wait.
    const int waitMs = 300;
    const quint16 port = mockPorts[MockMeter];
    FuzzValues values(m_seed, "controlRequestSplits");
    QStringList failures;
    for (const QByteArray &request : requests) {
        const ControlOutcome whole = ControlExchange::run(port, {request}, waitMs);
        for (int i = 0; i < 3; ++i) {
            // at lies in 1..size-1, so both pieces hold at least one byte; a 20-byte request is
            // split after byte 1..19.
            const int at = 1 + values.below(request.size() - 1);
            const ControlOutcome split
                = ControlExchange::run(port, {request.left(at), request.mid(at)}, waitMs);
            if (!(split == whole))
                failures.append(QStringLiteral("\"%1\" split after byte %2: whole it drew %3; "
                                               "split it drew %4")
                                    .arg(printable(request), QString::number(at),
                                         outcomeText(whole), outcomeText(split)));
        }
    }
    failOn(failures);
}

// Values outside a param's declaration, sent by a user: each is refused and
// adds no thing or reaches no device; the declared values beside them pass.
// An invalid value leaves the param out, which asks for its default.
void RequestFuzzTest::paramsCheckedAsDeclared_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("kind");
    // A thing param, or a writable state's action and its only param.
    QTest::addColumn<QString>("param");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("thingError");

    const QString addThing = QStringLiteral("Integrations.AddThing");
    const QString executeAction = QStringLiteral("Integrations.ExecuteAction");
    const QString invalid = QStringLiteral("ThingErrorInvalidParameter");
    const QString noError = QStringLiteral("ThingErrorNoError");
    const QVariant null = QVariant::fromValue(nullptr);
    // A row whose value is an invalid QVariant leaves the param out, and the default must then be
    // accepted.
    QTest::newRow("phases as a number's text")
        << addThing << int(MockCharger) << "phases" << QVariant("1.79769e+308") << invalid;
    QTest::newRow("phases blank") << addThing << int(MockCharger) << "phases" << QVariant(" ")
                                  << invalid;
    QTest::newRow("phases null") << addThing << int(MockCharger) << "phases" << null << invalid;
    QTest::newRow("current limit null")
        << addThing << int(MockCharger) << "maxChargingCurrentUpperLimit" << null << invalid;
    QTest::newRow("port null") << addThing << int(MockCharger) << "port" << null << invalid;
    QTest::newRow("phases allowed")
        << addThing << int(MockCharger) << "phases" << QVariant("AC") << noError;
    QTest::newRow("phases left out")
        << addThing << int(MockCharger) << "phases" << QVariant() << noError;
    QTest::newRow("current below the minimum")
        << executeAction << int(MockCharger) << "maxChargingCurrent" << QVariant(0) << invalid;
    QTest::newRow("current null") << executeAction << int(MockCharger) << "maxChargingCurrent"
                                  << null << invalid;
    QTest::newRow("current as text")
        << executeAction << int(MockCharger) << "maxChargingCurrent" << QVariant("16") << invalid;
    QTest::newRow("phase count not possible") << executeAction << int(MockPhaseSwitchingCharger)
                                              << "desiredPhaseCount" << QVariant(2) << invalid;
    QTest::newRow("current within the range")
        << executeAction << int(MockCharger) << "maxChargingCurrent" << QVariant(16) << noError;
    QTest::newRow("current left out")
        << executeAction << int(MockCharger) << "maxChargingCurrent" << QVariant() << noError;
    QTest::newRow("phase count possible") << executeAction << int(MockPhaseSwitchingCharger)
                                          << "desiredPhaseCount" << QVariant(3) << noError;
}

void RequestFuzzTest::paramsCheckedAsDeclared()
{
    QFETCH(QString, method);
    QFETCH(int, kind);
    QFETCH(QString, param);
    QFETCH(QVariant, value);
    QFETCH(QString, thingError);

    const Thing *baseThing = thingManager()->thingById(m_baseThings[kind]);
    const ThingClass thingClass = baseThing->thingClass();
    const bool accepted = thingError == QLatin1String("ThingErrorNoError");
    // The count is taken before the request, so an accepted AddThing must add exactly one thing.
    const int thingCount = thingManager()->thingList().count();
    QVariantMap request;
    ParamType declaration;
    if (method == QLatin1String("Integrations.AddThing")) {
        declaration = thingClass.paramTypes().findByName(param);
        request = addThingRequest(thingClass, param, value);
    } else {
        // The action is found by the param's name, and its param is then found by the same name.
        declaration = thingClass.actionTypes().findByName(param).paramTypes().findByName(param);
        QVariantList params;
        // An invalid value sends an empty params list, which asks for the default.
        if (value.isValid())
            params.append(QVariantMap {{QStringLiteral("paramTypeId"), declaration.id().toString()},
                                       {QStringLiteral("value"), value}});
        request = {{QStringLiteral("thingId"), baseThing->id().toString()},
                   {QStringLiteral("actionTypeId"), declaration.id().toString()},
                   {QStringLiteral("params"), params}};
        // No cycle of the manager's between the cleared history and its read.
        waitOutMinuteTurn(2000);
        ControlExchange::run(mockPorts[kind], {clearHistoryRequest}, replyTimeoutMs);
    }
    QVERIFY2(declaration.isValid(), qPrintable(param));

    const QVariantMap reply = replyParams(m_probe->call(method, request));
    QCOMPARE(reply.value(QStringLiteral("thingError")).toString(), thingError);
    // A param that was left out is expected at its declared default.
    const QVariant expected = value.isValid() ? value : declaration.defaultValue();
    if (method == QLatin1String("Integrations.AddThing")) {
        QCOMPARE(thingManager()->thingList().count(), thingCount + (accepted ? 1 : 0));
        QCOMPARE(reply.contains(QStringLiteral("thingId")), accepted);
        if (accepted)
            QCOMPARE(thingManager()
                         ->thingById(ThingId(reply.value(QStringLiteral("thingId")).toUuid()))
                         ->paramValue(param),
                     expected);
        return;
    }
    // The user's action is recorded before anything the manager does in reply.
    const QVariantList history = actionHistory(mockPorts[kind]);
    const auto executed
        = std::find_if(history.cbegin(), history.cend(), [&param](const QVariant &entry) {
              // The user's action is found in the history by its name.
              return entry.toMap().value(QStringLiteral("name")) == param;
          });
    // The action must be in the history exactly when it was accepted.
    QCOMPARE(executed != history.cend(), accepted);
    if (!accepted)
        return;
    const QString difference = ReadBack::difference(
        expected,
        paramValuesById(executed->toMap().value(QStringLiteral("params")).toList())
            .value(declaration.id().toString()));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A thing of the class on a port of the test's own, its params at their
// defaults but for the one named, which is left out for an invalid value.
QVariantMap RequestFuzzTest::addThingRequest(const ThingClass &thingClass, const QString &paramName,
                                             const QVariant &value) const
{
    QVariantList thingParams;
    for (const ParamType &paramType : thingClass.paramTypes()) {
        QVariant paramValue = paramType.defaultValue();
        // A port param takes the first port of the test's own band, 10 above the meter's port.
        if (paramType.name() == QLatin1String("port"))
            paramValue = mockPorts[MockMeter] + 10;
        if (paramType.name() == paramName)
            paramValue = value;
        // A param whose value is invalid is left out of the request entirely.
        if (paramValue.isValid())
            thingParams.append(
                QVariantMap {{QStringLiteral("paramTypeId"), paramType.id().toString()},
                             {QStringLiteral("value"), paramValue}});
    }
    return {{QStringLiteral("thingClassId"), thingClass.id().toString()},
            {QStringLiteral("name"), QStringLiteral("Declared params")},
            {QStringLiteral("thingParams"), thingParams}};
}

QTEST_MAIN(RequestFuzzTest)
