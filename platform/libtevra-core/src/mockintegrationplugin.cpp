/*
 * The built-in mock integration takes its plugin metadata from embedded JSON text and finishes
 * each thing setup at once without error.
 */
#include "mockintegrationplugin.h"

#include <tevra/loggingcategories.h>
#include <tevra/thingsetupinfo.h>

#include <QJsonDocument>

namespace tevraserver {

// The metadata declares one vendor with one thing class that users create, and that class has a
// single int param "port" whose default is 0. It declares no states, actions or settings.
static const char builtInMetadataJson[] = R"({
    "name": "mock",
    "displayName": "Mock integration",
    "id": "1e3f2d5a-6c1b-4f0e-9a47-3b2c8d9e0f61",
    "vendors": [ {
        "name": "tevra",
        "displayName": "tevra",
        "id": "5c4a9b27-0d3e-4b8f-8e61-7a2f1c9d3b40",
        "thingClasses": [ {
            "name": "mock",
            "displayName": "Mock thing",
            "id": "753f0d32-0468-4d08-82ed-1964aab03298",
            "createMethods": [ "user" ],
            "interfaces": [],
            "paramTypes": [ {
                "name": "port",
                "displayName": "Port",
                "id": "d4f06047-125e-4479-9810-b54c189917f5",
                "type": "int",
                "defaultValue": 0
            } ],
            "settingsTypes": [],
            "stateTypes": [],
            "actionTypes": []
        } ]
    } ]
})";

MockIntegrationPlugin::MockIntegrationPlugin(QObject *parent)
    : IntegrationPlugin(parent)
{ }

PluginMetadata MockIntegrationPlugin::builtInMetadata()
{
    // The metadata is parsed again on each call and is not cached.
    return PluginMetadata(QJsonDocument::fromJson(builtInMetadataJson).object());
}

void MockIntegrationPlugin::setupThing(ThingSetupInfo *info)
{
    qCDebug(dcThingManager) << "Setting up the mock thing" << info->thing();
    // Setup finishes synchronously within the call, so no setup stays pending.
    info->finish(Thing::ThingErrorNoError);
}

} // namespace tevraserver
