// Registers the thing model's value types when the library is loaded, so that
// queued connections, QSignalSpy and string-based connections know them in
// every program and plug-in.
#include "tevra/action.h"
#include "tevra/event.h"
#include "tevra/jsoncontext.h"
#include "tevra/jsonreply.h"
#include "tevra/paramlist.h"
#include "tevra/thing.h"
#include "tevra/thingclass.h"

namespace {

void registerThingModelTypes()
{
    qRegisterMetaType<Param>("Param");
    qRegisterMetaType<ParamList>("ParamList");
    qRegisterMetaType<Action>("Action");
    qRegisterMetaType<Action::TriggeredBy>("Action::TriggeredBy");
    qRegisterMetaType<Event>("Event");
    qRegisterMetaType<ThingClass>("ThingClass");
    qRegisterMetaType<Thing::ThingError>("Thing::ThingError");
    qRegisterMetaType<Thing *>("Thing*");
    qRegisterMetaType<JsonContext>("JsonContext");
    qRegisterMetaType<JsonReply *>("JsonReply*");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerThingModelTypes)
