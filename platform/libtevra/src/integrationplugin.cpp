/*
 * Base for integration plug-ins; the plug-in id, name and supported thing classes are all read
 * from the metadata last stored by setMetadata, so replacing the metadata changes every one of
 * them.
 */
#include "tevra/integrationplugin.h"

IntegrationPlugin::IntegrationPlugin(QObject *parent)
    : QObject(parent)
{ }

void IntegrationPlugin::setMetadata(const PluginMetadata &metadata)
{
    m_metadata = metadata;
}

PluginMetadata IntegrationPlugin::metadata() const
{
    return m_metadata;
}

PluginId IntegrationPlugin::pluginId() const
{
    return m_metadata.pluginId();
}

QString IntegrationPlugin::pluginName() const
{
    return m_metadata.pluginName();
}

ThingClasses IntegrationPlugin::supportedThings() const
{
    return m_metadata.thingClasses();
}
