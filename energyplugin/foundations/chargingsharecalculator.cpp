/*
 * Divides the budget in two steps: calculate hands each priority group, in ascending order,
 * whatever the earlier groups left, and shareWithinGroup admits requests by their minimums and
 * spreads the spare. Anything not given power comes back disabled.
 */
#include "chargingsharecalculator.h"

#include <QtGlobal>

#include <algorithm>
#include <set>

QVector<ChargingShareResult> ChargingShareCalculator::calculate(
    const QVector<ChargingShareRequest> &requests, double budget,
    ChargingShareStrategy strategy) const
{
    Q_UNUSED(strategy)

    QVector<ChargingShareResult> results;
    results.reserve(requests.count());
    // Every request starts disabled at 0 W, so early returns and skipped requests still get their
    // result.
    for (const ChargingShareRequest &request : requests)
        results.append({request.id, false, 0.0});

    if (budget <= 0 || requests.isEmpty())
        return results;

    // The set orders the priorities ascending and drops duplicates, so each group runs once.
    std::set<int> priorities;
    for (const ChargingShareRequest &request : requests)
        priorities.insert(request.priority);

    double remaining = budget;
    for (int priority : priorities) {
        QVector<const ChargingShareRequest *> group;
        for (const ChargingShareRequest &request : requests) {
            if (request.priority == priority)
                group.append(&request);
        }

        double groupTotal = 0.0;
        for (const Allocation &allocation : shareWithinGroup(group, remaining)) {
            // An admitted request with a minimum of 0 and no spare left ends at 0 W and stays
            // disabled.
            if (allocation.power <= 0)
                continue;
            // The results stand in the order of the requests.
            ChargingShareResult &result = results[allocation.request - requests.constData()];
            result.enabled = true;
            result.allocatedPower = allocation.power;
            groupTotal += allocation.power;
        }

        remaining -= groupTotal;
        if (remaining <= 0)
            break;
    }
    return results;
}

QVector<ChargingShareCalculator::Allocation> ChargingShareCalculator::shareWithinGroup(
    const QVector<const ChargingShareRequest *> &group, double budget) const
{
    QVector<Allocation> candidates;
    for (const ChargingShareRequest *request : group) {
        const double minimumPower = qMax(0.0, request->minimumPower);
        // Requests with no positive maximum, or with a minimum above their maximum, are never
        // admitted and stay disabled.
        if (request->maximumPower > 0 && minimumPower <= request->maximumPower)
            candidates.append({request, minimumPower, 0.0});
    }
    if (budget <= 0 || candidates.isEmpty())
        return {};

    std::sort(candidates.begin(), candidates.end(), [](const Allocation &a, const Allocation &b) {
        if (a.request->fairnessCounter != b.request->fairnessCounter)
            return a.request->fairnessCounter < b.request->fairnessCounter;
        return a.request->id < b.request->id;
    });

    // Admission: a candidate whose minimum does not fit is skipped, so that a later
    // one with a smaller minimum may still run.
    QVector<Allocation> admitted;
    double minimumSum = 0.0;
    for (const Allocation &candidate : candidates) {
        // Example: with a budget of 10000 W and three minimums of 4140 W, the first two fit (8280
        // W). The third would need 12420 W and is skipped, which leaves 1720 W spare.
        if (minimumSum + candidate.minimumPower <= budget) {
            minimumSum += candidate.minimumPower;
            admitted.append({candidate.request, candidate.minimumPower, candidate.minimumPower});
        }
    }

    // Spread the spare power equally; whoever reaches its maximum is capped there
    // and its excess goes round again among the others.
    double spare = budget - minimumSum;
    // Pointers are taken only once admitted is complete, since a later append could move its
    // storage.
    QVector<Allocation *> open;
    for (Allocation &allocation : admitted)
        open.append(&allocation);
    while (spare > 0 && !open.isEmpty()) {
        const double share = spare / open.count();
        QVector<Allocation *> stillOpen;
        for (Allocation *allocation : open) {
            const double maximumPower = allocation->request->maximumPower;
            // Example: spare 1720 W, A at 4140 W with a 4600 W maximum, B at 4140 W with an 11000
            // W maximum. The share is 860: A caps at 4600 and the spare drops to 1260, while B
            // waits. Next round B alone takes 1260 and ends at 5400 W.
            if (allocation->power + share >= maximumPower) {
                spare -= maximumPower - allocation->power;
                allocation->power = maximumPower;
            } else {
                stillOpen.append(allocation);
            }
        }
        // The share is handed out only when nobody capped. Each round either caps someone or
        // spends all the spare, so the loop ends.
        if (stillOpen.count() == open.count()) {
            for (Allocation *allocation : open)
                allocation->power += share;
            spare = 0;
        }
        open = stillOpen;
    }
    return admitted;
}
