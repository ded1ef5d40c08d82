/*
 * On init, registers a TestHandler, parented to this plug-in, with the JSON-RPC server.
 */
#include "testenergyplugin.h"

#include "testhandler.h"

#include <tevra/jsonrpcserver.h>

void TestEnergyPlugin::init()
{
    jsonRpcServer()->registerJsonHandler(new TestHandler(this), 0, 1);
}
