#ifndef TEVRA_INTEGRATIONPLUGIN_H
#define TEVRA_INTEGRATIONPLUGIN_H

#include "pluginmetadata.h"
#include "thing.h"

#include <QObject>
#include <QVariantMap>

class BrowseResult;
class BrowserActionInfo;
class BrowserItemActionInfo;
class BrowserItemResult;
class ThingActionInfo;
class ThingDiscoveryInfo;
class ThingPairingInfo;
class ThingSetupInfo;

// Base of an integration plug-in, the bridge between the core and a kind of
// device. The plug-in class declares
//     Q_PLUGIN_METADATA(IID "io.tevra.IntegrationPlugin" FILE "<metadata>.json")
//     Q_INTERFACES(IntegrationPlugin)
// and its library exports
//     extern "C" Q_DECL_EXPORT const char *libtevra_api_version() { return "10.0.0"; }
//
// Every virtual has a no-op default; a plug-in overrides what it supports.
// Requests it receives must be finished exactly once.
class IntegrationPlugin : public QObject
{
    Q_OBJECT
public:
    explicit IntegrationPlugin(QObject *parent = nullptr);

    virtual void init() { }
    virtual void startMonitoringAutoThings() { }
    virtual void discoverThings(ThingDiscoveryInfo *) { }
    virtual void setupThing(ThingSetupInfo *) { }
    virtual void postSetupThing(Thing *) { }
    virtual void thingRemoved(Thing *) { }
    virtual void startPairing(ThingPairingInfo *) { }
    virtual void confirmPairing(ThingPairingInfo *, const QString & /*username*/,
                                const QString & /*secret*/)
    { }
    virtual void executeAction(ThingActionInfo *) { }
    virtual void browseThing(BrowseResult *) { }
    virtual void browserItem(BrowserItemResult *) { }
    virtual void executeBrowserItem(BrowserActionInfo *) { }
    virtual void executeBrowserItemAction(BrowserItemActionInfo *) { }
    virtual QVariantMap serviceInformation() const { return QVariantMap(); }

    // Set by the core from the plug-in's metadata before init().
    void setMetadata(const PluginMetadata &metadata);
    PluginMetadata metadata() const;
    PluginId pluginId() const;
    QString pluginName() const;
    ThingClasses supportedThings() const;

private:
    PluginMetadata m_metadata;
};

#define IntegrationPlugin_iid "io.tevra.IntegrationPlugin"
Q_DECLARE_INTERFACE(IntegrationPlugin, IntegrationPlugin_iid)

#endif // TEVRA_INTEGRATIONPLUGIN_H
