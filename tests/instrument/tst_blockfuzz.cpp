/*
 * Runs 10000 reproducible buffers through the block decoders and, after each one, through the
 * encoders and name getters, so that odd input must leave an image that can still be read out.
 * Filled images serve both as the objects under test and as the source of valid blocks to damage.
 * An image keeps what earlier buffers did to it, so states pile up over the run. Explicit checks
 * are few: the input buffer stays unchanged and some block was accepted; beyond that the calls
 * have to return.
 */
#include "imagefixture.h"
#include "optionstav8.h"
#include "tavblocks.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <vector>

using fixture::take;

namespace {

constexpr int kBuffers = 10000;
constexpr int kMaxSize = 8000;
constexpr quint32 kSeed = 0x7AB8;

// Sizes the decoders look for, so that random contents get past the size checks.
const int kInterestingSizes[] = {0,   1,   4,    8,    12,   16,   20,   24,   72,   148,
                                 492, 491, 3975, 3976, 3977, 7943, 7944, 7945, 8000, 800};

// Whole 32-bit words are drawn and the surplus dropped: size 5 takes (5 + 3) / 4 = 2 words and
// copies 5 of their 8 bytes. The byte array holds its own copy, so the vector may go away.
QByteArray randomBytes(QRandomGenerator &rng, int size)
{
    std::vector<quint32> words(size_t(size + 3) / 4);
    rng.fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

// Mostly plain noise; a third of the buffers are a valid block with a few bytes flipped, which
// reaches the code behind the first checks.
QByteArray nextBuffer(QRandomGenerator &rng, const std::vector<QByteArray> &valid)
{
    const int pick = rng.bounded(3);
    if (pick == 0) {
        QByteArray b = valid[rng.bounded(int(valid.size()))];
        const int flips = 1 + rng.bounded(16);
        for (int i = 0; i < flips && !b.isEmpty(); ++i)
            b[rng.bounded(b.size())] = char(rng.bounded(256));
        return b;
    }
    const int size = pick == 1 ? kInterestingSizes[rng.bounded(int(std::size(kInterestingSizes)))]
                               : rng.bounded(kMaxSize + 1);
    return randomBytes(rng, size);
}

void encodeAll(const optionsTAV8 &o)
{
    take(o.getData());
    take(o.getRefData(false));
    take(o.getRefAllData());
    take(o.getIdentData());
    take(o.getSNData());
    // Type 0 has no channels, so the cast turns 0 - 1 into 255 and the call asks for a channel
    // that does not exist.
    take(o.getChFrameData(uchar(o.getDevChCount() - 1)));
    for (uchar ch = 0; ch < 16; ++ch) {
        o.getChFeatureName(ch);
        o.getChFeatureCompesTPName(ch);
        o.getChCurrentStr(ch);
        o.getChMeasTypeName(ch);
    }
    o.getDevName(true);
}

} // namespace

class tst_BlockFuzz : public QObject
{
    Q_OBJECT
private slots:
    void randomBuffersAtEveryAddress()
    {
        const uint types[] = {0u, 1u, 33u, 65u, 0x0950AA0Fu, 0x0960AA0Fu};
        std::vector<std::unique_ptr<optionsTAV8>> images;
        std::vector<QByteArray> valid;
        for (uint type : types) {
            images.emplace_back(new optionsTAV8);
            fixture::fillImage(*images.back(), type);
            valid.push_back(take(images.back()->getData()));
            valid.push_back(take(images.back()->getRefData(false)));
            valid.push_back(take(images.back()->getRefShiftData()));
            valid.push_back(take(images.back()->getIdentData()));
            valid.push_back(take(images.back()->features[0]->getData()));
        }
        // The four bytes are 0x0960AA0F, low byte first; with 20 zeros they make 24 bytes, one of
        // the sizes listed above.
        valid.push_back(QByteArray::fromHex("0F AA 60 09").append(20, '\0'));
        QByteArray rec = QByteArray::fromHex("000F03180A141E00");
        for (int i = 0; i < 40; ++i)
            rec += QByteArray::fromHex(i % 3 ? "0200 41A40000 1000" : "01000000 3FC00000");
        valid.push_back(rec);

        QRandomGenerator rng(kSeed);
        int accepted = 0;
        for (int n = 0; n < kBuffers; ++n) {
            const QByteArray buf = nextBuffer(rng, valid);
            optionsTAV8 &o = *images[n % images.size()];
            QByteArray copy = buf;
            // The counter is an int because a uchar would wrap from 255 to 0 and the loop would
            // not end.
            for (int address = 0; address < 256; ++address)
                accepted += o.setData(&copy, uchar(address)) ? 1 : 0;
            QCOMPARE(copy, buf); // the buffer stays the caller's, untouched
            o.features[n % 16]->setData(buf);
            encodeAll(o);
            // Keep the images typed, so that the device and recorder paths stay reachable.
            if (o.devType == tav::kTypeNone && n % 2)
                o.setDevType(types[1 + rng.bounded(5)]);
        }
        // Without this the test would also pass if the decoders refused each buffer at the first
        // check.
        QVERIFY(accepted > 0);
    }
};

QTEST_GUILESS_MAIN(tst_BlockFuzz)
#include "tst_blockfuzz.moc"
