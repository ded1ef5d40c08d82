#ifndef TEVRA_PLUGINMETADATA_H
#define TEVRA_PLUGINMETADATA_H

#include "thingclasses.h"
#include "typeduuid.h"
#include "vendors.h"

#include <QJsonObject>
#include <QStringList>

// The vocabulary of an integration plug-in, read from the JSON object that the
// plug-in embeds as its Qt plug-in metadata (the "MetaData" member of
// QPluginLoader::metaData()).
//
// Keys read: top level "name", "displayName", "id", "vendors"; vendor "name",
// "displayName", "id", "thingClasses"; thing class "name", "displayName", "id",
// "createMethods", "interfaces", "paramTypes", "settingsTypes", "stateTypes",
// "actionTypes"; param type "name", "displayName", "id", "type", "defaultValue",
// "unit", "minValue", "maxValue", "allowedValues", "inputType"; state type the
// param keys plus "possibleValues", "stepSize", "writable", "displayNameAction",
// "cached"; action type "name", "displayName", "id", "paramTypes".
//
// "type" is a Qt type name ("uint", "int", "double", "bool", "QString", ...);
// defaults, bounds and listed values are converted to it, and a missing
// "defaultValue" gives the type's default-constructed value.
//
// A state whose "writable" is the JSON boolean true adds an action type with
// the state's name and id (display name "displayNameAction") holding exactly
// one param with the state's name, id, type, default, bounds and display name
// (allowed values = the state's possible values). Any other "writable" value,
// the JSON text "true" among them, adds nothing.
//
// Every error (missing or malformed id or name, unknown type, duplicate id
// within a class) is collected; an object with errors is skipped and the
// metadata is then not valid.
class PluginMetadata
{
public:
    PluginMetadata() = default;
    explicit PluginMetadata(const QJsonObject &metaData);

    bool isValid() const;
    // Readable descriptions of what is wrong, each naming the object concerned.
    QStringList errors() const;

    PluginId pluginId() const;
    QString pluginName() const;
    QString pluginDisplayName() const;

    Vendors vendors() const;
    // The classes of every vendor, in document order.
    ThingClasses thingClasses() const;

private:
    void parse(const QJsonObject &metaData);
    void parseVendor(const QJsonObject &vendorObject);
    void parseThingClass(const VendorId &vendorId, const QJsonObject &classObject);

    QStringList m_errors;
    PluginId m_pluginId;
    QString m_pluginName;
    QString m_pluginDisplayName;
    Vendors m_vendors;
    ThingClasses m_thingClasses;
};

#endif // TEVRA_PLUGINMETADATA_H
