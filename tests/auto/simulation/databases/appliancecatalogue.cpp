/*
 * Lists the appliances of one household as Appliance values, each with its standby watts, an
 * optional on/off cycle and usage windows. A window gives the start range in minutes after local
 * midnight, the chance of running that day, the days it applies to, and the phases as minutes,
 * watts and an optional duty.
 */
#include "appliancecatalogue.h"

namespace {

// Minutes per hour, so 19 * hour + 30 is minute 1170, or 19:30.
constexpr int hour = 60;

} // namespace

// Some appliances carry two usages for weekdays and weekends, and usedOn makes only one of them
// apply on any day. The Stove's EveryDay evening usage can still run alongside its Weekends
// afternoon one on the same weekend day.
QVector<Appliance> familyHomeAppliances()
{
    using Usage = Appliance::Usage;
    // For example, the Dishwasher starts between minutes 1170 and 1290 with chance 0.7, and its
    // nominal phases total 95 minutes before the random length factor. The Washing machine's
    // middle phase of 55 minutes at 250 W with duty 0.6 is on 3 minutes in every 5.
    return {
        Appliance(QStringLiteral("Fridge"), 2.0).withCycle(85.0, 14, 32),
        Appliance(QStringLiteral("Freezer"), 1.0).withCycle(110.0, 18, 40),
        Appliance(QStringLiteral("Dishwasher"), 0.5)
            .withUsage(Usage {19 * hour + 30,
                              21 * hour + 30,
                              0.7,
                              Appliance::EveryDay,
                              {{20, 2000.0}, {35, 120.0}, {15, 2000.0}, {25, 10.0}}}),
        Appliance(QStringLiteral("Washing machine"), 0.5)
            .withUsage(Usage {8 * hour,
                              11 * hour,
                              0.35,
                              Appliance::Weekdays,
                              {{15, 2100.0}, {55, 250.0, 0.6}, {10, 450.0}}})
            .withUsage(Usage {9 * hour,
                              15 * hour,
                              0.6,
                              Appliance::Weekends,
                              {{15, 2100.0}, {55, 250.0, 0.6}, {10, 450.0}}}),
        Appliance(QStringLiteral("Tumble dryer"), 0.5)
            .withUsage(Usage {
                11 * hour, 16 * hour, 0.15, Appliance::EveryDay, {{70, 2300.0, 0.8}, {10, 150.0}}}),
        Appliance(QStringLiteral("Stove"), 1.0)
            .withUsage(Usage {11 * hour + 15,
                              12 * hour + 15,
                              0.45,
                              Appliance::Weekdays,
                              {{10, 2500.0}, {30, 1800.0, 0.6}}})
            .withUsage(Usage {
                11 * hour, 12 * hour, 0.8, Appliance::Weekends, {{10, 2500.0}, {45, 1800.0, 0.6}}})
            .withUsage(Usage {17 * hour + 45,
                              19 * hour,
                              0.85,
                              Appliance::EveryDay,
                              {{10, 2500.0}, {30, 1800.0, 0.6}}})
            .withUsage(Usage {16 * hour + 30,
                              18 * hour,
                              0.3,
                              Appliance::Weekends,
                              {{15, 2200.0}, {45, 2200.0, 0.4}}}),
        Appliance(QStringLiteral("Water heater"), 0.0)
            .withUsage(Usage {5 * hour, 6 * hour, 0.3, Appliance::EveryDay, {{45, 480.0}}})
            .withUsage(Usage {13 * hour, 15 * hour, 0.9, Appliance::EveryDay, {{120, 480.0}}}),
        Appliance(QStringLiteral("Network and office"), 38.0)
            .withUsage(
                Usage {7 * hour + 45, 8 * hour + 45, 0.85, Appliance::Weekdays, {{510, 95.0}}}),
        Appliance(QStringLiteral("Entertainment"), 6.0)
            .withUsage(Usage {19 * hour, 20 * hour + 30, 0.8, Appliance::EveryDay, {{150, 140.0}}}),
        Appliance(QStringLiteral("Coffee machine"), 1.0)
            .withUsage(Usage {6 * hour,
                              7 * hour + 30,
                              0.95,
                              Appliance::EveryDay,
                              {{3, 1300.0}, {2, 20.0}, {2, 1300.0}}})
            .withUsage(Usage {13 * hour, 14 * hour, 0.5, Appliance::EveryDay, {{3, 1300.0}}}),
    };
}
