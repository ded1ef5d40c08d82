#ifndef ENERGYLOGSTATEMENTS_H
#define ENERGYLOGSTATEMENTS_H

// The statements that make an energy log file, shared by the logger (which
// adds what a file lacks) and the generator of the stand-in logs (which
// writes whole files without the logger's platform dependencies).
namespace EnergyLogStatements {

constexpr const char createMetadata[] = "CREATE TABLE IF NOT EXISTS metadata (version INT);";
constexpr const char insertVersion[] = "INSERT INTO metadata (version) VALUES (1);";
constexpr const char createPowerBalance[]
    = "CREATE TABLE IF NOT EXISTS powerBalance (timestamp BIGINT,sampleRate "
      "INT,consumption FLOAT,production FLOAT,acquisition FLOAT,storage "
      "FLOAT,totalConsumption FLOAT,totalProduction FLOAT,totalAcquisition "
      "FLOAT,totalReturn FLOAT);";
constexpr const char indexPowerBalance[]
    = "CREATE INDEX IF NOT EXISTS idx_powerBalance ON powerBalance(sampleRate, timestamp);";
constexpr const char createThingPower[]
    = "CREATE TABLE IF NOT EXISTS thingPower (timestamp BIGINT,sampleRate INT,thingId "
      "VARCHAR(38),currentPower FLOAT,totalConsumption FLOAT,totalProduction FLOAT);";
constexpr const char indexThingPower[]
    = "CREATE INDEX IF NOT EXISTS idx_thingPower ON thingPower(thingId, sampleRate, timestamp);";
constexpr const char createThingCache[]
    = "CREATE TABLE IF NOT EXISTS thingCache (thingId VARCHAR(38) PRIMARY "
      "KEY,totalEnergyConsumed FLOAT,totalEnergyProduced FLOAT);";

} // namespace EnergyLogStatements

#endif // ENERGYLOGSTATEMENTS_H
