// The stand-in energy logs, registered as the resources ":/databases/<name>"
// when the program starts. They are carried uncompressed, so that a run reads
// its log straight from the program's memory.
#include <QResource>

asm(".section .rodata\n"
    ".balign 16\n"
    "simulationDatabasesRcc:\n"
    ".incbin \"" SIMULATION_DATABASES_RCC "\"\n"
    ".previous\n");

extern "C" const uchar simulationDatabasesRcc[];

namespace {

void registerSimulationDatabases()
{
    QResource::registerResource(simulationDatabasesRcc);
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerSimulationDatabases)
