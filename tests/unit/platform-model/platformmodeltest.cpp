/*
 * Unit tests for the platform model. They parse one plug-in description, held as JSON text, into a
 * thing class and check the actions it derives, the defaults a new Thing starts with, and the
 * refusal of damaged descriptions. They round-trip small gadgets through JsonHandler and check
 * clamping, time-bound, phase and settings-path helpers, and how integration requests finish and
 * time out. Each test parses a fresh copy of metadata(), so the tests share no model state. Only
 * settingsPaths changes process-wide state (environment and organisation name), and it puts both
 * back before it compares anything.
 */
#include <tevra/electricity.h>
#include <tevra/integrationrequest.h>
#include <tevra/jsonhandler.h>
#include <tevra/pluginmetadata.h>
#include <tevra/tevrasettings.h>
#include <tevra/thing.h>
#include <tevra/thingutils.h>
#include <tevraenergy/energylogs.h>
#include <tevraenergy/thingpowerlogentries.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

// A gadget with every kind of member the JSON layer converts.
class Inner
{
    Q_GADGET
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(double amount READ amount WRITE setAmount)
public:
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    double amount() const { return m_amount; }
    void setAmount(double amount) { m_amount = amount; }
    // The amount is compared with qFuzzyCompare, so an amount that has passed through JSON as a
    // double still counts as equal.
    bool operator==(const Inner &other) const
    {
        return m_label == other.m_label && qFuzzyCompare(m_amount, other.m_amount);
    }

private:
    QString m_label;
    double m_amount = 0;
};
Q_DECLARE_METATYPE(Inner)

class Inners : public QList<Inner>
{
    // Exposes count and the invokable get and put, so a list can be read and filled one element at
    // a time through the meta-object system. Each element travels as a QVariant holding an Inner.
    Q_GADGET
    Q_PROPERTY(int count READ count)
public:
    // Uses at(), so the index must lie in 0..count-1.
    Q_INVOKABLE QVariant get(int index) const { return QVariant::fromValue(at(index)); }
    // A variant that holds no Inner converts to a default-constructed Inner, which is still
    // appended.
    Q_INVOKABLE void put(const QVariant &variant) { append(variant.value<Inner>()); }
};
Q_DECLARE_METATYPE(Inners)

class Record
{
    // Covers one property of each kind the packer handles: uuid, ThingId, enum, date-time, int
    // list, uint, nested gadget and gadget list. The two properties flagged USER are the ones
    // objectSchema expects under "o:" keys.
    Q_GADGET
    Q_PROPERTY(QUuid recordId READ recordId WRITE setRecordId)
    Q_PROPERTY(ThingId thingId READ thingId WRITE setThingId)
    Q_PROPERTY(Colour colour READ colour WRITE setColour)
    Q_PROPERTY(QDateTime endDateTime READ endDateTime WRITE setEndDateTime USER true)
    Q_PROPERTY(QList<int> repeatDays READ repeatDays WRITE setRepeatDays USER true)
    Q_PROPERTY(uint percentage READ percentage WRITE setPercentage)
    Q_PROPERTY(Inner inner READ inner WRITE setInner)
    Q_PROPERTY(Inners inners READ inners WRITE setInners)
public:
    // Packed by key name ("ColourGreen"), and listed in the schema in declaration order.
    enum Colour { ColourRed, ColourGreen, ColourBlue };
    Q_ENUM(Colour)

    QUuid recordId() const { return m_recordId; }
    void setRecordId(const QUuid &recordId) { m_recordId = recordId; }
    ThingId thingId() const { return m_thingId; }
    void setThingId(const ThingId &thingId) { m_thingId = thingId; }
    Colour colour() const { return m_colour; }
    void setColour(Colour colour) { m_colour = colour; }
    QDateTime endDateTime() const { return m_endDateTime; }
    void setEndDateTime(const QDateTime &endDateTime) { m_endDateTime = endDateTime; }
    QList<int> repeatDays() const { return m_repeatDays; }
    void setRepeatDays(const QList<int> &repeatDays) { m_repeatDays = repeatDays; }
    uint percentage() const { return m_percentage; }
    void setPercentage(uint percentage) { m_percentage = percentage; }
    Inner inner() const { return m_inner; }
    void setInner(const Inner &inner) { m_inner = inner; }
    Inners inners() const { return m_inners; }
    void setInners(const Inners &inners) { m_inners = inners; }

private:
    QUuid m_recordId;
    ThingId m_thingId;
    // packedForms relies on this default when an unknown enum key is unpacked.
    Colour m_colour = ColourRed;
    QDateTime m_endDateTime;
    QList<int> m_repeatDays;
    uint m_percentage = 0;
    Inner m_inner;
    Inners m_inners;
};
Q_DECLARE_METATYPE(Record)

class RecordHandler : public JsonHandler
{
    Q_OBJECT
public:
    // Registers the enum and both gadgets so jsonObjects and jsonEnums can describe them. Inner is
    // registered together with its list type Inners, which objectSchema expects to appear as a
    // list of "$ref:Inner".
    RecordHandler()
    {
        registerEnum<Record::Colour>();
        registerObject<Inner, Inners>();
        registerObject<Record>();
    }
    QString name() const override { return QStringLiteral("Records"); }
};

class PlatformModelTest : public QObject
{
    Q_OBJECT

private slots:
    void writableStatesGiveActions_data();
    void writableStatesGiveActions();
    void thingStartsAtDefaults();
    void brokenMetadataIsRefused_data();
    void brokenMetadataIsRefused();
    void stateValuesAreStoredUnclampedAndSignalledOnChange();

    void packUnpackRoundTrip();
    void packedForms();
    void objectSchema();
    void packEnergyLogEntries();
    void logBoundsFromSeconds_data();
    void logBoundsFromSeconds();

    void ensureValueClamping_data();
    void ensureValueClamping();
    void phasesFromText_data();
    void phasesFromText();

    void requestFinishIsQueued();
    void requestTimesOutOnlyOnceArmedAndOpen();

    void settingsPaths_data();
    void settingsPaths();

private:
    // Builds a new object on each call, so a test can edit its copy without touching the others.
    static QJsonObject metadata();
    static ThingClass chargerClass();
};

// A plug-in with one class shaped like the mock charger and meter together.
QJsonObject PlatformModelTest::metadata()
{
    // The thing class has two params, one setting, five states and one explicit action.
    // originalPower's "writable" is the string "true" rather than a JSON boolean, and the tests
    // expect no action for it. So only maxChargingCurrent and desiredPhaseCount gain actions,
    // which together with "update" gives three.
    const char *json = R"({
        "name": "testPlugin", "displayName": "Test plug-in", "id": "a45e07fc-6ccc-40af-b7ad-bac4a003e775",
        "vendors": [{
            "name": "tevra", "displayName": "tevra", "id": "b1d3a5f7-0e2c-4b6a-9d8e-7f6a5b4c3d2e",
            "thingClasses": [{
                "name": "charger", "displayName": "Charger", "id": "5a3ae99f-c7da-46df-9104-f477be4606b7",
                "createMethods": ["user"], "interfaces": ["evchargerac", "smartmeterconsumer", "connectable"],
                "paramTypes": [
                    {"name": "port", "displayName": "Port", "id": "7abcc8a1-08b1-45bc-9116-10f9848359f9", "type": "uint", "defaultValue": 6656},
                    {"name": "phases", "displayName": "Phases", "id": "0b1f9c2a-3d4e-4f5a-8b6c-7d8e9f0a1b2c", "type": "QString", "defaultValue": "ABC", "allowedValues": ["A", "ABC"]}
                ],
                "settingsTypes": [
                    {"name": "chargingEnergyLoss", "displayName": "Loss", "id": "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f", "type": "double", "defaultValue": 0.1, "minValue": 0, "maxValue": 0.5}
                ],
                "stateTypes": [
                    {"name": "connected", "displayName": "Connected", "id": "3b393e45-594d-436a-bbd3-1f9b18ad9cfe", "type": "bool", "cached": false},
                    {"name": "maxChargingCurrent", "displayName": "Maximum charging current", "id": "d8d1f1c4-6a2e-4b6f-9e0b-1a2b3c4d5e6f",
                     "type": "double", "defaultValue": 6, "unit": "Ampere", "minValue": 6, "maxValue": 32, "stepSize": 0.1,
                     "writable": true, "displayNameAction": "Set maximum charging current"},
                    {"name": "desiredPhaseCount", "displayName": "Desired phase count", "id": "e9e2f2d5-7b3f-4c70-8f1c-2b3c4d5e6f70",
                     "type": "uint", "defaultValue": 1, "possibleValues": [1, 3], "writable": true, "displayNameAction": "Set desired phase count"},
                    {"name": "originalPower", "displayName": "Original current power", "id": "e9776745-6f43-408d-9a4c-e5d74c711800",
                     "type": "double", "defaultValue": 0, "unit": "Watt", "writable": "true", "displayNameAction": "Set original power"},
                    {"name": "currentPower", "displayName": "Current power", "id": "f0490dd9-79ac-41ff-a952-083ed683687d", "type": "double", "unit": "Watt"}
                ],
                "actionTypes": [
                    {"name": "update", "displayName": "update", "id": "924174ed-e2ed-4d28-b2de-750cf01e41e3"}
                ]
            }]
        }]
    })";
    return QJsonDocument::fromJson(json).object();
}

ThingClass PlatformModelTest::chargerClass()
{
    // QList::value(0) yields a default-constructed ThingClass if parsing produced no classes.
    return PluginMetadata(metadata()).thingClasses().value(0);
}

void PlatformModelTest::writableStatesGiveActions_data()
{
    QTest::addColumn<QString>("stateName");
    QTest::addColumn<bool>("hasAction");
    QTest::addColumn<QString>("actionDisplayName");

    // Each row names a state, whether an action should exist for it, and the action's expected
    // display name.
    QTest::newRow("writable double")
        << "maxChargingCurrent" << true << "Set maximum charging current";
    QTest::newRow("writable uint with possible values")
        << "desiredPhaseCount" << true << "Set desired phase count";
    QTest::newRow("writable as JSON text") << "originalPower" << false << "";
    QTest::newRow("not writable") << "currentPower" << false << "";
}

// A writable state should give an action with the state's own id and name, and a single param that
// copies the state's id, name, display name and type.
void PlatformModelTest::writableStatesGiveActions()
{
    QFETCH(QString, stateName);
    QFETCH(bool, hasAction);
    QFETCH(QString, actionDisplayName);

    const PluginMetadata parsed(metadata());
    QVERIFY2(parsed.isValid(), qPrintable(parsed.errors().join('\n')));
    const ThingClass thingClass = parsed.thingClasses().value(0);
    const StateType stateType = thingClass.stateTypes().findByName(stateName);
    QVERIFY(stateType.isValid());

    // Looking the action up by the state's id turned into an ActionTypeId only succeeds if the
    // action reuses that id.
    const ActionType actionType = thingClass.actionTypes().findById(ActionTypeId(stateType.id()));
    QCOMPARE(actionType.isValid(), hasAction);
    // Checking by name as well makes sure no action exists under another id for the rows without
    // one.
    QCOMPARE(thingClass.actionTypes().findByName(stateName).isValid(), hasAction);
    if (!hasAction)
        return;
    QCOMPARE(actionType.name(), stateName);
    QCOMPARE(actionType.displayName(), actionDisplayName);
    QCOMPARE(actionType.paramTypes().count(), 1);
    const ParamType paramType = actionType.paramTypes().first();
    QCOMPARE(QUuid(paramType.id()), QUuid(stateType.id()));
    QCOMPARE(paramType.name(), stateName);
    QCOMPARE(paramType.displayName(), stateType.displayName());
    QCOMPARE(paramType.type(), stateType.type());
}

void PlatformModelTest::thingStartsAtDefaults()
{
    const PluginMetadata parsed(metadata());
    QCOMPARE(parsed.pluginName(), QStringLiteral("testPlugin"));
    QCOMPARE(parsed.vendors().count(), 1);
    const ThingClass thingClass = parsed.thingClasses().value(0);
    QCOMPARE(thingClass.interfaces(),
             QStringList({"evchargerac", "smartmeterconsumer", "connectable"}));
    QCOMPARE(QUuid(thingClass.pluginId()), QUuid(parsed.pluginId()));
    QCOMPARE(thingClass.actionTypes().findByName("update").paramTypes().count(), 0);
    // One declared action ("update") plus one for each of the two states whose "writable" is a
    // JSON boolean.
    QCOMPARE(thingClass.actionTypes().count(), 3);

    const StateType current = thingClass.stateTypes().findByName("maxChargingCurrent");
    QCOMPARE(current.stepSize(), 0.1);
    QCOMPARE(current.maxValue(), QVariant(32.0));
    QCOMPARE(thingClass.stateTypes().findByName("desiredPhaseCount").possibleValues(),
             QVariantList({1u, 3u}));
    QCOMPARE(thingClass.stateTypes().findByName("connected").cached(), false);
    QCOMPARE(thingClass.paramTypes().findByName("phases").allowedValues(),
             QVariantList({"A", "ABC"}));

    // A new Thing reads params, settings and states from the class defaults. States with no
    // defaultValue, such as connected and currentPower, are expected to read as the zero value of
    // their type.
    Thing thing(thingClass, ThingId::createUuid());
    // The JSON default 6656 is expected back as a uint, the param's declared type.
    QCOMPARE(thing.paramValue("port"), QVariant(6656u));
    QCOMPARE(thing.paramValue("phases"), QVariant("ABC"));
    QCOMPARE(thing.setting("chargingEnergyLoss"), QVariant(0.1));
    QCOMPARE(thing.stateValue("connected"), QVariant(false));
    QCOMPARE(thing.stateValue("currentPower"), QVariant(0.0));
    QCOMPARE(thing.stateValue("maxChargingCurrent"), QVariant(6.0));
    QCOMPARE(thing.state("maxChargingCurrent").maxValue(), QVariant(32.0));
    QVERIFY(!thing.stateValue("unknown").isValid());
    QVERIFY(!thing.hasState("unknown"));

    const ParamTypeId portId = thingClass.paramTypes().findByName("port").id();
    // The text "7000" is expected to be converted to the uint 7000. phases, which is not in the
    // new list, keeps its value.
    thing.setParams(ParamList {Param(portId, "7000")});
    QCOMPARE(thing.paramValue(portId), QVariant(7000u));
    QCOMPARE(thing.paramValue("phases"), QVariant("ABC"));
}

void PlatformModelTest::brokenMetadataIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("replacement");
    QTest::addColumn<QString>("expectedError");

    // Each row names one place to damage, the value to put there, and a substring that must appear
    // among the errors.
    QTest::newRow("plug-in without id")
        << "id" << QJsonValue("not-a-uuid") << "Plug-in \"testPlugin\" has no valid \"id\"";
    QTest::newRow("unknown state type") << "stateType" << QJsonValue("colour")
                                        << "state \"connected\" has unknown \"type\" \"colour\"";
    // Gives connected the id already used by currentPower, so two states share an id.
    QTest::newRow("repeated state id")
        << "stateId" << QJsonValue("f0490dd9-79ac-41ff-a952-083ed683687d") << "repeats the id";
    QTest::newRow("default of the wrong type")
        << "default" << QJsonValue("many")
        << "state \"connected\" has a \"defaultValue\" that is no bool";
}

void PlatformModelTest::brokenMetadataIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, replacement);
    QFETCH(QString, expectedError);

    QJsonObject root = metadata();
    if (path == "id") {
        root.insert("id", replacement);
    } else {
        // QJsonObject and QJsonArray are value types. Each level is edited on a copy and then
        // written back up the chain into root; without the write-backs, root would stay unchanged.
        QJsonObject vendor = root.value("vendors").toArray().first().toObject();
        QJsonObject thingClass = vendor.value("thingClasses").toArray().first().toObject();
        QJsonArray states = thingClass.value("stateTypes").toArray();
        QJsonObject connected = states.first().toObject();
        // Maps the row's path to the key it damages inside the connected state.
        const QString key = path == "stateType" ? "type"
            : path == "stateId"                 ? "id"
                                                : "defaultValue";
        // The "default" row wraps its value in an array, so defaultValue becomes ["many"], which
        // is not a bool.
        connected.insert(key,
                         path == "default" ? QJsonValue(QJsonArray {replacement}) : replacement);
        states.replace(0, connected);
        thingClass.insert("stateTypes", states);
        vendor.insert("thingClasses", QJsonArray {thingClass});
        root.insert("vendors", QJsonArray {vendor});
    }

    const PluginMetadata parsed(root);
    QVERIFY(!parsed.isValid());
    // Checks for a substring of all errors joined together and prints them all if the check fails.
    QVERIFY2(parsed.errors().join('\n').contains(expectedError),
             qPrintable(parsed.errors().join('\n')));
}

void PlatformModelTest::stateValuesAreStoredUnclampedAndSignalledOnChange()
{
    Thing thing(chargerClass(), ThingId::createUuid());
    // The warnings ignored below are expected to contain the thing's name.
    thing.setName("Wallbox");
    QSignalSpy spy(&thing, &Thing::stateValueChanged);

    thing.setStateValue("maxChargingCurrent", 4); // below the minimum 6: stored as given
    QCOMPARE(thing.stateValue("maxChargingCurrent"), QVariant(4.0));
    thing.setStateValue("maxChargingCurrent", 4.0);
    // ignoreMessage must be registered before the call that logs the warning.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Wallbox.*maxChargingCurrent.*cannot take"));
    thing.setStateValue("maxChargingCurrent", QVariantList {1, 2}); // not convertible: kept
    QCOMPARE(thing.stateValue("maxChargingCurrent"), QVariant(4.0));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Wallbox.*has no state.*unknownState"));
    thing.setStateValue("unknownState", 1);
    QCOMPARE(spy.count(), 1);
    // Argument 1 of the first emission carries the new value.
    QCOMPARE(spy.first().at(1), QVariant(4.0));

    // Lowering the maximum to 16 leaves the stored 4, which is below the minimum of 6, untouched.
    thing.setStateMaxValue("maxChargingCurrent", 16);
    QCOMPARE(thing.state("maxChargingCurrent").maxValue(), QVariant(16.0));
    QCOMPARE(thing.stateValue("maxChargingCurrent"), QVariant(4.0));

    QSignalSpy settingSpy(&thing, &Thing::settingChanged);
    // 0.1 equals the class default, so only the change to 0.2 emits settingChanged.
    thing.setSettingValue("chargingEnergyLoss", 0.1);
    thing.setSettingValue("chargingEnergyLoss", 0.2);
    QCOMPARE(settingSpy.count(), 1);
}

void PlatformModelTest::packUnpackRoundTrip()
{
    RecordHandler handler; // registers the list type with its element
    Record record;
    record.setRecordId(QUuid::createUuid());
    record.setThingId(ThingId::createUuid());
    record.setColour(Record::ColourBlue);
    // endDateTime is packed as whole seconds, so this time has no sub-second part to lose.
    record.setEndDateTime(QDateTime(QDate(2026, 3, 29), QTime(3, 15)));
    record.setRepeatDays({1, 3, 7});
    record.setPercentage(80);
    Inner inner;
    inner.setLabel("nested");
    inner.setAmount(2.5);
    record.setInner(inner);
    Inners inners;
    for (const QString &label : QStringList {"first", "second"}) {
        Inner item;
        item.setLabel(label);
        // The amounts are the label lengths, 5 and 6, so the two elements differ.
        item.setAmount(label.length());
        inners.append(item);
    }
    record.setInners(inners);

    // Through JSON text, as a client would send it back.
    const QByteArray json = QJsonDocument::fromVariant(JsonHandler::pack(record)).toJson();
    const Record copy = JsonHandler::unpack<Record>(QJsonDocument::fromJson(json).toVariant());

    QCOMPARE(copy.recordId(), record.recordId());
    QCOMPARE(copy.thingId(), record.thingId());
    QCOMPARE(copy.colour(), Record::ColourBlue);
    QCOMPARE(copy.endDateTime(), record.endDateTime());
    QCOMPARE(copy.repeatDays(), QList<int>({1, 3, 7}));
    QCOMPARE(copy.percentage(), 80u);
    QVERIFY(copy.inner() == inner);
    QCOMPARE(copy.inners().count(), 2);
    QVERIFY(copy.inners().at(1) == inners.at(1));
}

void PlatformModelTest::packedForms()
{
    Record record;
    record.setColour(Record::ColourGreen);
    const QVariantMap packed = JsonHandler::pack(record).toMap();
    QCOMPARE(packed.value("colour"), QVariant("ColourGreen"));
    QVERIFY(!packed.contains("endDateTime")); // invalid date-time left out
    // A null uuid is still packed, as its string form.
    QCOMPARE(packed.value("recordId"), QVariant(QUuid().toString()));
    // An empty gadget list packs as an empty list rather than being left out.
    QCOMPARE(packed.value("inners"), QVariant(QVariantList()));

    const QDateTime end(QDate(2026, 12, 14), QTime(8, 0));
    record.setEndDateTime(end);
    // Date-times are packed as seconds since the epoch.
    QCOMPARE(JsonHandler::pack(record).toMap().value("endDateTime").toLongLong(),
             end.toSecsSinceEpoch());

    // Given keys set, others default; a key that is no enum key leaves the default.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Record colour.*ColourPurple"));
    // The double 5.0 is expected to become the uint 5. unknownKey is ignored, and the bad colour
    // leaves the default ColourRed in place.
    const Record partial = JsonHandler::unpack<Record>(
        QVariantMap {{"percentage", 5.0}, {"colour", "ColourPurple"}, {"unknownKey", 1}});
    QCOMPARE(partial.percentage(), 5u);
    QCOMPARE(partial.colour(), Record::ColourRed);
    QVERIFY(!partial.endDateTime().isValid());
}

void PlatformModelTest::objectSchema()
{
    RecordHandler handler;
    const QVariantMap objects = handler.jsonObjects();
    const QVariantMap record = objects.value("Record").toMap();
    // QUuid and ThingId are both described as "Uuid".
    QCOMPARE(record.value("recordId"), QVariant("Uuid"));
    QCOMPARE(record.value("thingId"), QVariant("Uuid"));
    QCOMPARE(record.value("colour"), QVariant("$ref:Colour"));
    // USER properties get the "o:" prefix. A date-time is described as "Uint", matching its
    // packing as seconds.
    QCOMPARE(record.value("o:endDateTime"), QVariant("Uint"));
    // A list is described as a one-element list naming its element type.
    QCOMPARE(record.value("o:repeatDays"), QVariant(QVariantList {"Int"}));
    QCOMPARE(record.value("inner"), QVariant("$ref:Inner"));
    QCOMPARE(record.value("inners"), QVariant("$ref:Inners"));
    QCOMPARE(objects.value("Inners"), QVariant(QVariantList {"$ref:Inner"}));
    QCOMPARE(handler.jsonEnums().value("Colour"),
             QVariant(QVariantList {"ColourRed", "ColourGreen", "ColourBlue"}));
    // enumRef needs no handler instance: it forms "$ref:" plus the enum's name.
    QCOMPARE(JsonHandler::enumRef<EnergyLogs::SampleRate>(), QStringLiteral("$ref:SampleRate"));
    QCOMPARE(JsonHandler::enumValueName(JsonHandler::Uuid), QStringLiteral("Uuid"));
}

void PlatformModelTest::packEnergyLogEntries()
{
    const ThingId thingId = ThingId::createUuid();
    const QDateTime minute(QDate(2026, 12, 14), QTime(8, 1));
    ThingPowerLogEntries entries;
    entries.append(ThingPowerLogEntry(minute, thingId, 1380, 2, 0));
    const QVariantList packed = JsonHandler::pack(entries).toList();
    QCOMPARE(packed.count(), 1);
    const QVariantMap entry = packed.first().toMap();
    QCOMPARE(entry.value("thingId"), QVariant(thingId.toString()));
    QCOMPARE(entry.value("timestamp").toLongLong(), minute.toSecsSinceEpoch());
    // The power 1380 is expected back as a double.
    QCOMPARE(entry.value("currentPower"), QVariant(1380.0));
    // A QVariant holding a QUuid is expected to convert to the ThingId with the same value.
    QCOMPARE(QVariant(QUuid(thingId)).value<ThingId>(), thingId);
}

void PlatformModelTest::logBoundsFromSeconds_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime lastSecond(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);
    const QDateTime firstSecond(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // Absent and null input give a null date-time. Integers map to seconds since the epoch,
    // clamped to QDateTime's range from year 1 to the last second of 9999. For example, 4294967295
    // seconds is 2106-02-07 06:28:15 UTC.
    QTest::newRow("absent") << QVariant() << QDateTime();
    QTest::newRow("null") << QVariant::fromValue(nullptr) << QDateTime();
    QTest::newRow("epoch") << QVariant(0) << QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    QTest::newRow("largest uint") << QVariant(4294967295u)
                                  << QDateTime(QDate(2106, 2, 7), QTime(6, 28, 15), Qt::UTC);
    QTest::newRow("largest 64-bit integer")
        << QVariant(std::numeric_limits<qint64>::max()) << lastSecond;
    QTest::newRow("smallest 64-bit integer")
        << QVariant(std::numeric_limits<qint64>::min()) << firstSecond;
    QTest::newRow("beyond 64 bits") << QVariant(std::numeric_limits<quint64>::max()) << lastSecond;
    QTest::newRow("huge double") << QVariant(1e300) << lastSecond;
    // One second past the last representable second clamps back to it.
    QTest::newRow("a second past the last")
        << QVariant(lastSecond.toSecsSinceEpoch() + 1) << lastSecond;
}

void PlatformModelTest::logBoundsFromSeconds()
{
    QFETCH(QVariant, seconds);
    QFETCH(QDateTime, expected);

    const QDateTime bound = EnergyLogs::boundFromSeconds(seconds);
    // Compares nullness first, because a null date-time has no meaningful millisecond value.
    QCOMPARE(bound.isNull(), expected.isNull());
    if (!expected.isNull())
        QCOMPARE(bound.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void PlatformModelTest::ensureValueClamping_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("minimum");
    QTest::addColumn<QVariant>("maximum");
    QTest::addColumn<double>("step");
    QTest::addColumn<QVariant>("expected");

    // Each row gives a value, target type, bounds, step and expected result.
    const int d = QMetaType::Double;
    // 17.39 lies between 17.3 and 17.4 and is nearer 17.4.
    QTest::newRow("between steps goes to the nearer")
        << QVariant(17.39) << d << QVariant(6) << QVariant(32) << 0.1 << QVariant(17.4);
    // 0.1 + 0.2 is slightly above 0.3 as a double; the expected result is exactly 0.3.
    QTest::newRow("float noise dropped")
        << QVariant(0.1 + 0.2) << d << QVariant(0) << QVariant(32) << 0.1 << QVariant(0.3);
    QTest::newRow("whole ampere grid")
        << QVariant(12.6) << d << QVariant(6) << QVariant(32) << 1.0 << QVariant(13.0);
    QTest::newRow("below minimum")
        << QVariant(4.2) << d << QVariant(6u) << QVariant(32u) << 0.1 << QVariant(6.0);
    QTest::newRow("above maximum")
        << QVariant(40.0) << d << QVariant(6u) << QVariant(32u) << 0.1 << QVariant(32.0);
    // With minimum 16 and maximum 8, the value 10 ends at 8, the maximum.
    QTest::newRow("minimum above maximum: maximum wins")
        << QVariant(10.0) << d << QVariant(16) << QVariant(8) << 1.0 << QVariant(8.0);
    // A step of 0 and invalid bounds leave the value unchanged.
    QTest::newRow("no step, no bounds")
        << QVariant(17.39) << d << QVariant() << QVariant() << 0.0 << QVariant(17.39);
    // The target type UInt turns the rounded 10.0 into 10u.
    QTest::newRow("integer result") << QVariant(9.6) << int(QMetaType::UInt) << QVariant(6)
                                    << QVariant(16) << 1.0 << QVariant(10u);
    QTest::newRow("not a number is kept")
        << QVariant("abc") << d << QVariant(6) << QVariant(16) << 1.0 << QVariant("abc");
}

void PlatformModelTest::ensureValueClamping()
{
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QVariant, minimum);
    QFETCH(QVariant, maximum);
    QFETCH(double, step);
    QFETCH(QVariant, expected);

    const QVariant result = ThingUtils::ensureValueClamping(
        value, static_cast<QMetaType::Type>(type), minimum, maximum, step);
    QCOMPARE(result, expected);
}

void PlatformModelTest::phasesFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("count");

    // "ABC" gives 7 and "CB" gives 6, so A is the lowest bit and letter order does not matter.
    // Lower-case letters are not recognised and give no phases.
    QTest::newRow("all") << "ABC" << 7 << 3;
    QTest::newRow("two, any order") << "CB" << 6 << 2;
    QTest::newRow("lower case ignored") << "abc" << 0 << 0;
}

void PlatformModelTest::phasesFromText()
{
    QFETCH(QString, text);
    QFETCH(int, bits);
    QFETCH(int, count);

    const Electricity::Phases phases = Electricity::convertPhasesFromString(text);
    QCOMPARE(int(phases), bits);
    QCOMPARE(Electricity::phaseCount(phases), count);
}

void PlatformModelTest::requestFinishIsQueued()
{
    // The QPointer becomes null once the parentless request deletes itself.
    QPointer<IntegrationRequest> request = new IntegrationRequest(nullptr, 0);
    // finish() sets the status at once, even though the finished signal comes later.
    request->finish(Thing::ThingErrorSetupFailed);
    QCOMPARE(request->status(), Thing::ThingErrorSetupFailed);
    // A second finish() only warns and keeps the first status.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("finished twice"));
    request->finish(Thing::ThingErrorNoError);
    QCOMPARE(request->status(), Thing::ThingErrorSetupFailed);

    // Connected after finish() returned, still delivered; then deleted.
    QSignalSpy spy(request.data(), &IntegrationRequest::finished);
    // wait() runs the event loop until finished is delivered, which shows the emission was queued
    // after finish() returned.
    QVERIFY(spy.wait());
    QCOMPARE(spy.count(), 1);
    // Keeps running the event loop until the deferred deletion has happened.
    QTRY_VERIFY(request.isNull());
}

// A request created without a time-out runs none until it is armed, and an
// arming after the finish starts none.
void PlatformModelTest::requestTimesOutOnlyOnceArmedAndOpen()
{
    // Requests delete themselves once their finish is delivered: the status is
    // read as it is delivered.
    Thing::ThingError answeredStatus = Thing::ThingErrorHardwareFailure;
    // This request is finished before startTimeout is called, so its time-out must never abort it.
    auto *answered = new IntegrationRequest(nullptr, 0);
    QSignalSpy answeredAborted(answered, &IntegrationRequest::aborted);
    // answeredStatus starts as HardwareFailure, so reading NoError later shows this slot ran.
    connect(answered, &IntegrationRequest::finished, this,
            [&answeredStatus, answered] { answeredStatus = answered->status(); });
    answered->finish(Thing::ThingErrorNoError);
    answered->startTimeout(10);

    Thing::ThingError openStatus = Thing::ThingErrorNoError;
    auto *open = new IntegrationRequest(nullptr, 0);
    QSignalSpy openAborted(open, &IntegrationRequest::aborted);
    QSignalSpy openFinished(open, &IntegrationRequest::finished);
    connect(open, &IntegrationRequest::finished, this,
            [&openStatus, open] { openStatus = open->status(); });
    // No time-out is armed yet, so 50 ms pass without a finish.
    QTest::qWait(50);
    QCOMPARE(openFinished.count(), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("timed out"));
    // Arming 10 ms on the still-open request should abort it exactly once, with status Timeout.
    open->startTimeout(10);
    QVERIFY(openFinished.wait());
    QCOMPARE(openAborted.count(), 1);
    QCOMPARE(openStatus, Thing::ThingErrorTimeout);
    QCOMPARE(answeredAborted.count(), 0);
    QCOMPARE(answeredStatus, Thing::ThingErrorNoError);
}

void PlatformModelTest::settingsPaths_data()
{
    QTest::addColumn<QString>("configPath"); // "<unset>" leaves the variable out
    QTest::addColumn<QString>("organisation");
    QTest::addColumn<QString>("expected"); // "<config>" = the user's configuration location

    // When the variable is set, the path is the variable plus the organisation, or "tevra" if
    // there is none. An empty variable falls back to the user's configuration location, like an
    // unset one.
    QTest::newRow("variable, no organisation") << "/srv/tevra"
                                               << ""
                                               << "/srv/tevra/tevra";
    QTest::newRow("variable, instance organisation") << "/srv/tevra"
                                                     << "tevra-simulation-7"
                                                     << "/srv/tevra/tevra-simulation-7";
    QTest::newRow("variable empty") << ""
                                    << "tevra-simulation-7"
                                    << "<config>/tevra-simulation-7";
    QTest::newRow("variable unset") << "<unset>"
                                    << ""
                                    << "<config>/tevra";
}

void PlatformModelTest::settingsPaths()
{
    QFETCH(QString, configPath);
    QFETCH(QString, organisation);
    QFETCH(QString, expected);

    // The variable and organisation name are saved here and restored before any QCOMPARE. A
    // failing compare returns from the function and would otherwise leave them changed for later
    // rows.
    const QByteArray savedConfigPath = qgetenv("TEVRA_DEFAULT_CONFIG_PATH");
    const QString savedOrganisation = QCoreApplication::organizationName();
    if (configPath == "<unset>")
        qunsetenv("TEVRA_DEFAULT_CONFIG_PATH");
    else
        qputenv("TEVRA_DEFAULT_CONFIG_PATH", configPath.toUtf8());
    QCoreApplication::setOrganizationName(organisation);
    qunsetenv("TEVRA_TRANSLATIONS_PATH");

    expected.replace("<config>",
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const QString settingsPath = TevraSettings::settingsPath();
    const QString storagePath = TevraSettings::storagePath();
    const QString translationsPath = TevraSettings::translationsPath();
    // The logs role's file is expected directly inside the settings directory, as logging.conf.
    const QString logsFile = TevraSettings(TevraSettings::SettingsRoleLogs).fileName();
    // Sets the override and reads it again, to check the variable takes precedence.
    qputenv("TEVRA_TRANSLATIONS_PATH", "/srv/translations");
    const QString translationsOverride = TevraSettings::translationsPath();

    qunsetenv("TEVRA_TRANSLATIONS_PATH");
    qputenv("TEVRA_DEFAULT_CONFIG_PATH", savedConfigPath);
    QCoreApplication::setOrganizationName(savedOrganisation);

    QCOMPARE(settingsPath, expected);
    QCOMPARE(logsFile, expected + "/logging.conf");
    QVERIFY(storagePath.endsWith("/" + (organisation.isEmpty() ? QString("tevra") : organisation)));
    QCOMPARE(translationsPath, storagePath + "/translations");
    QCOMPARE(translationsOverride, QStringLiteral("/srv/translations"));
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which the organisation name and the event-loop
// waits need.
QTEST_GUILESS_MAIN(PlatformModelTest)
#include "platformmodeltest.moc"
