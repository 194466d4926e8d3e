#ifndef TPREPER_H
#define TPREPER_H

#include <map>

// The EMF table of one type S thermocouple at 300 ... 1200 °C from the EMFs it showed at the
// zinc, aluminium and copper freezing points: the quadratic through the three points, each EMF
// moved to the 0.001 mV grid first and evaluated through one contribution table per point.
class tpReper
{
public:
    enum Point { Zinc = 0, Aluminium = 1, Copper = 2 };
    static constexpr int kPointCount = 3;

    // Keys of each contribution table in microvolts, both ends included.
    struct KeyRange
    {
        int firstUv;
        int lastUv;
    };
    static constexpr KeyRange kKeyRange[kPointCount] = {{3437, 3460}, {5842, 5877}, {10542, 10607}};

    static constexpr unsigned short kFirstTemp = 300;    // °C
    static constexpr unsigned short kLastTemp = 1200;    // °C
    static constexpr unsigned short kTempStep = 100;     // °C
    static constexpr double kLastTempCorrection = 0.008; // mV taken off E(1200)

    // Key (mV) -> temperature (°C) -> contribution (mV).
    using Contributions = std::map<float, std::map<unsigned short, float>>;
    static const Contributions &contributionTable(Point point);

    // emf: three EMFs in mV, zinc, aluminium, copper. On success table holds exactly the ten
    // entries 300 ... 1200 °C; an input outside its table's keys (or NaN) leaves it as it was.
    static void getEDSTable(const float *emf, std::map<unsigned short, float> &table);
};

#endif // TPREPER_H
