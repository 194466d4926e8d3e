/*
 * Builds a repeatable instrument image for tests. fillImage writes the device-wide settings,
 * references and offsets, then walks the channels and has fillFeature load one characteristic for
 * each. The values written depend only on the type, the flag and the index, so a test can fill a
 * second image and compare the two. The getters of an image hand out heap blocks, and take turns
 * such a block into a plain value.
 */
#ifndef IMAGEFIXTURE_H
#define IMAGEFIXTURE_H

#include "optionstav8.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace fixture {

// Splits at every comma and trims nothing, so the literals below carry no spaces. An empty text
// would give a list with one empty item, not an empty list.
inline QStringList csv(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(','));
}

// Characteristic c of a varied image: the kind cycles through 0 to 3.
inline void fillFeature(featureTAV8 *f, int c)
{
    const QString name = QString::fromUtf8("Датчик %1").arg(c);
    // The lists differ in length by kind: ten, six, nine and twelve numbers. Characteristic 5
    // gives 5 % 4 = 1, the second kind.
    switch (c % 4) {
    case 0:
        f->setFeature(featureTAV8::featurePolynom, name,
                      csv("-242.02,2.2228,2.5859e-3,-4.826e-6,-2.8183e-8,1.5243e-10,0,0,0,0"));
        break;
    case 1:
        f->setFeature(featureTAV8::featureCVD, name,
                      csv("100.02,3.9083e-3,-5.775e-7,-4.183e-12,-200,660"));
        break;
    case 2:
        f->setFeature(featureTAV8::featureITS90, name,
                      csv("25.5432,-1.2e-4,3.1e-5,0,1.5e-6,-2e-7,0,0.5,1"));
        break;
    default:
        f->setFeature(featureTAV8::featureTable, name,
                      csv("-200.5,-5.8912,0,0,25,1,100.1,4.2789,420.5,17.2431,1064.2,42.4"));
        break;
    }
}

// An image of the given type with every setting away from its default. forFile keeps to what
// the settings file can carry (no "none" sources; cold-junction settings only above type 33).
// Numbers are the nearest floats of short decimals, so that their texts read back exactly.
inline void fillImage(optionsTAV8 &o, uint type, bool forFile = false)
{
    // The type goes first: the channel count read further down comes from the image.
    o.setDevType(type);
    o.devNumber = 1234;
    o.measTime = 4;
    o.devMeasMode = 1;
    o.devMeasRound = 0x10;
    o.devCompensTP = type > 33 ? 2 : 1;
    o.devChRevers = 0x10;
    o.devZakorotka = type > 33 ? 1 : 0;
    o.t0.value = 23.45f;
    for (int k = 0; k < 4; ++k) {
        // Worked out in double and rounded once: k = 1 gives 150.123 and then its nearest float.
        // Float arithmetic could round more than once and miss it.
        o.refR[k].value.value = float(75.0 * (k + 1) + 0.123);
        o.refR[k].a.value = float(1.0 + 1e-5 * k);
        o.refR[k].b.value = float(-2.5e-7 * (k + 1));
    }
    o.refU.value.value = 300.5f;
    o.refU.a.value = 0.99987f;
    o.refU.b.value = 1.2e-6f;
    // The 37 offsets all differ, so one stored in the wrong place shows up in a comparison. All 16
    // channel offsets are filled, however many channels the type has.
    for (int i = 0; i < 17; ++i)
        o.uShift[i].value = float(0.001 * (i + 1));
    for (int i = 0; i < 16; ++i)
        o.chShift[i].value = float(-0.002 * (i + 1));
    for (int i = 0; i < 4; ++i)
        o.rShift[i].value = float(1e-4 * (i + 1));
    o.devName = QString::fromUtf8("Термостат");

    const int n = o.getDevChCount();
    // Both sizes are used as divisors below, so the type must have at least one current and one
    // resistance.
    const int currents = optionsTAV8::getDevCurrentList(type).size();
    const int resists = optionsTAV8::getDevResistList(type).size();
    const optionsTAV8::_chMeasType quantities[] = {optionsTAV8::measResist, optionsTAV8::measTemp,
                                                   optionsTAV8::measVolt,
                                                   optionsTAV8::measTempCust};
    const optionsTAV8::_chFeatureType sources[] = {optionsTAV8::featureInd, optionsTAV8::featureRT,
                                                   optionsTAV8::featureTC,
                                                   optionsTAV8::featureNone};
    const optionsTAV8::_chFeatureTypeCompensTP compens[] = {
        optionsTAV8::compensInd, optionsTAV8::compensRT, optionsTAV8::compensTC,
        optionsTAV8::compensNone};
    for (int c = 0; c < n; ++c) {
        const uchar ch = uchar(c);
        o.setChOnOff(ch, c % 3 == 1 ? optionsTAV8::chOff : optionsTAV8::chOn);
        o.setChMeasType(ch, quantities[c % 4], QString::fromUtf8("К%1").arg(c));
        o.setChCurrent(ch, uchar(c % currents));
        o.setChResist(ch, uchar((c + 1) % resists));
        // Channel 3 normally gets featureNone; with forFile, 3 % 3 = 0 gives featureInd instead.
        // Its index is 15 % 13 = 2.
        o.setChFeature(ch, sources[c % (forFile ? 3 : 4)], uchar((c * 5) % 13));
        // The shift by one keeps the compensation kind out of step with the source: channel 0
        // pairs featureInd with compensRT. A file image of type 33 or below keeps the compensation
        // it already had.
        if (!forFile)
            o.setChFeatureCompesTP(ch, compens[(c + 1) % 4], uchar((c * 3) % 13));
        else if (type > 33)
            o.setChFeatureCompesTP(ch, compens[(c + 1) % 2], uchar((c * 3) % 13));
        fillFeature(o.features[c], c);
    }
}

// Takes ownership: the block must come from new, must not be null and must not be used by the
// caller afterwards. The result is copied out before the holder deletes the block.
inline QByteArray take(QByteArray *owned)
{
    const std::unique_ptr<QByteArray> holder(owned);
    return *holder;
}

} // namespace fixture

#endif // IMAGEFIXTURE_H
