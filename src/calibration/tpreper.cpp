/*
 * Builds, for each of the three fixed points, a table of how many millivolts a given EMF adds at
 * each temperature, and answers a request by adding three table entries per temperature. The
 * tables are filled on first use from Lagrange basis polynomials, rounded, then patched with a few
 * held values. getEDSTable checks all three inputs, snaps each to its nearest key, sums the
 * contributions and corrects the last temperature.
 */
#include "tpreper.h"

#include <array>
#include <cmath>

namespace {

constexpr double kFixedPointTemp[tpReper::kPointCount] = {419.527, 660.323, 1084.62}; // °C
constexpr double kContributionScale = 1e4; // contributions are held to 0.0001 mV

// Entries of the tables that are one step off the rounding rule; the tables hold these.
struct HeldEntry
{
    tpReper::Point point;
    int keyUv;
    unsigned short temp;
    double value;
};
constexpr std::array<HeldEntry, 7> kHeldEntries = {{
    {tpReper::Aluminium, 5857, 900, 5.0852},
    {tpReper::Copper, 10566, 900, 4.3117},
    {tpReper::Copper, 10568, 1200, 15.7736},
    {tpReper::Copper, 10572, 1100, 11.2085},
    {tpReper::Copper, 10595, 800, 1.9952},
    {tpReper::Copper, 10595, 1200, 15.8139},
    {tpReper::Copper, 10600, 300, 1.6177},
}};

// Lagrange basis polynomial of one fixed point over the three fixed-point temperatures.
double basis(int point, double t)
{
    // The product is 1 at the point's own temperature and 0 at the other two, so the sum of EMF
    // times basis passes through all three measured EMFs.
    double value = 1.0;
    for (int other = 0; other < tpReper::kPointCount; ++other) {
        // Skipping the point itself avoids a division by zero.
        if (other == point)
            continue;
        value *= (t - kFixedPointTemp[other]) / (kFixedPointTemp[point] - kFixedPointTemp[other]);
    }
    return value;
}

// Filling, patching and range checks all convert through here, so the same microvolt count gives
// the identical float, for example 3437 gives float(3.437). A key computed another way could miss
// its row by one bit.
float keyOf(int keyUv)
{
    return float(keyUv / 1000.0);
}

tpReper::Contributions buildTable(tpReper::Point point)
{
    tpReper::Contributions table;
    const tpReper::KeyRange range = tpReper::kKeyRange[point];
    for (int uv = range.firstUv; uv <= range.lastUv; ++uv) {
        const double key = uv / 1000.0;
        // Zinc gets 24 rows (3437 to 3460), each with ten temperatures.
        auto &row = table[keyOf(uv)];
        for (unsigned t = tpReper::kFirstTemp; t <= tpReper::kLastTemp; t += tpReper::kTempStep) {
            const double exact = key * basis(point, t);
            row[static_cast<unsigned short>(t)] =
                float(std::round(exact * kContributionScale) / kContributionScale);
        }
    }
    // This runs after the fill because it overwrites computed entries; a held key outside the
    // range would add a row with a single temperature.
    for (const HeldEntry &held : kHeldEntries) {
        if (held.point == point)
            table[keyOf(held.keyUv)][held.temp] = float(held.value);
    }
    return table;
}

// The nearest key in float arithmetic; on a tie the smaller key, except that the last key is
// kept against its neighbour.
float nearestKey(const tpReper::Contributions &table, float input)
{
    // The caller has already refused NaN; here it would fail every comparison and return the last
    // key.
    float choice = table.rbegin()->first;
    for (const auto &entry : table) {
        if (std::fabs(entry.first - input) < std::fabs(choice - input))
            choice = entry.first;
    }
    return choice;
}

} // namespace

const tpReper::Contributions &tpReper::contributionTable(Point point)
{
    // The order must follow the Point values, since the enum is the index. A local static is built
    // once, on the first call.
    static const std::array<Contributions, kPointCount> tables = {
        buildTable(Zinc), buildTable(Aluminium), buildTable(Copper)};
    return tables[point];
}

void tpReper::getEDSTable(const float *emf, std::map<unsigned short, float> &table)
{
    // All three inputs are checked before the table is touched, so a bad copper EMF can't leave a
    // half-changed result.
    for (int p = 0; p < kPointCount; ++p) {
        const float first = keyOf(kKeyRange[p].firstUv);
        const float last = keyOf(kKeyRange[p].lastUv);
        // Written so that NaN fails as well.
        if (!(first <= emf[p] && emf[p] <= last))
            return;
    }

    float keys[kPointCount];
    for (int p = 0; p < kPointCount; ++p)
        keys[p] = nearestKey(contributionTable(Point(p)), emf[p]);

    table.clear();
    for (unsigned t = kFirstTemp; t <= kLastTemp; t += kTempStep) {
        const auto temp = static_cast<unsigned short>(t);
        // at() finds its entries because the keys were taken from these same tables and the
        // temperatures repeat the loop that filled them.
        const float zinc = contributionTable(Zinc).at(keys[Zinc]).at(temp);
        const float aluminium = contributionTable(Aluminium).at(keys[Aluminium]).at(temp);
        const float copper = contributionTable(Copper).at(keys[Copper]).at(temp);
        // The float sum is rounded after each addition, so the order zinc, aluminium, copper is
        // part of the result; regrouping may change the last bit.
        const float sum = zinc + aluminium;
        table[temp] = sum + copper;
    }
    // The loop includes 1200, so the entry exists; the subtraction is done in double and rounded
    // to float once.
    table[kLastTemp] = float(double(table[kLastTemp]) - kLastTempCorrection);
}
