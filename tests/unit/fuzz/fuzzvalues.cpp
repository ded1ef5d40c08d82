/*
 * Implements the seeded value source. One QRandomGenerator, seeded from the test seed mixed with a
 * hash of the stream name, feeds every choice, and fixed tables of edge integers, awkward doubles
 * and awkward texts supply most values. The higher-level makers are built on below and chance.
 * Each call therefore uses up generator output, and the order of calls decides what later calls
 * return. Different stream names give each test its own sequence under one seed.
 */
#include "fuzzvalues.h"

#include <QCryptographicHash>
#include <QUuid>

#include <array>
#include <limits>

namespace {

const qint64 intMax = std::numeric_limits<qint32>::max();
const qint64 intMin = std::numeric_limits<qint32>::min();
const qint64 uintMax = std::numeric_limits<quint32>::max();
const qint64 exactDoubleMax = (Q_INT64_C(1) << 53) - 1;

// These are the edges of the common integer types and one step past them, for 32-bit truncation,
// sign flips and the largest double-exact integer; for example uintMax + 2 cut to 32 bits becomes
// 1.
const QList<qint64> edgeIntegers {0,
                                  1,
                                  -1,
                                  2,
                                  6,
                                  16,
                                  32,
                                  99,
                                  100,
                                  101,
                                  255,
                                  256,
                                  1000,
                                  65535,
                                  65536,
                                  intMax,
                                  intMax + 1,
                                  intMin,
                                  intMin - 1,
                                  uintMax,
                                  uintMax + 1,
                                  uintMax + 2,
                                  uintMax + 101,
                                  exactDoubleMax,
                                  -exactDoubleMax};

const QList<double> awkwardDoubles {3.7,    -0.5,    0.5,      1e-300, -1e-300,  1e300,
                                    -1e300, 1.7e308, -1.7e308, 99.999, 100.0001, 1e15,
                                    -1e15,  2.5e9,   -2.5e9,   0.1,    1.0 / 3,  1e-7};

const QStringList awkwardTexts {QString(),
                                QStringLiteral(" "),
                                QStringLiteral("0"),
                                QStringLiteral("5"),
                                QStringLiteral("3.7"),
                                QStringLiteral("-1"),
                                QStringLiteral("4294967297"),
                                QStringLiteral("true"),
                                QStringLiteral("null"),
                                QStringLiteral("{}"),
                                QStringLiteral("Bäng ☀ \u00e9\u0301"),
                                QStringLiteral("\"';--"),
                                QStringLiteral("%s%n%x"),
                                QStringLiteral("\t\r\n"),
                                QStringLiteral("{00000000-0000-0000-0000-000000000000}"),
                                QStringLiteral("{not-a-uuid}"),
                                QStringLiteral("../../etc/passwd")};

// A stable 64-bit value of the stream name (qHash is seeded per process).
quint64 streamHash(const QByteArray &stream)
{
    // SHA-256 is used rather than qHash, whose seed changes per process. The first 8 digest bytes
    // are read big-endian into one 64-bit value.
    const QByteArray digest = QCryptographicHash::hash(stream, QCryptographicHash::Sha256);
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<quint8>(digest.at(i));
    return value;
}

std::array<quint32, 2> seedWords(quint64 seed)
{
    // The seed-sequence constructor of QRandomGenerator takes 32-bit words; the low word goes
    // first.
    return {static_cast<quint32>(seed), static_cast<quint32>(seed >> 32)};
}

} // namespace

FuzzValues::FuzzValues(quint64 seed, const QByteArray &stream)
    : m_random(seedWords(seed ^ streamHash(stream)).data(), 2)
{ }

int FuzzValues::below(int bound)
{
    // A bound of 1 or less returns 0 and draws nothing from the generator.
    return bound <= 1 ? 0 : static_cast<int>(m_random.bounded(static_cast<quint32>(bound)));
}

bool FuzzValues::chance(int percent)
{
    // A draw of 0..99 below the percent decides the result, so chance(30) is true for 30 of the
    // 100 outcomes.
    return below(100) < percent;
}

QVariant FuzzValues::integer()
{
    if (chance(75))
        return pick(edgeIntegers);
    // The other quarter of draws is spread evenly over -1000..1000.
    return static_cast<qint64>(below(2001)) - 1000;
}

qint64 FuzzValues::integerIn(qint64 minimum, qint64 maximum)
{
    // An empty or one-point range returns minimum, including when minimum exceeds maximum.
    if (minimum >= maximum)
        return minimum;
    switch (below(4)) {
    case 0:
        return minimum;
    case 1:
        return maximum;
    default: {
        // The difference is taken as unsigned and the 64-bit draw is reduced modulo span + 1,
        // giving 0..span; for Int bounds the span is at most 2^32 - 1.
        const quint64 span = static_cast<quint64>(maximum - minimum);
        return minimum + static_cast<qint64>(m_random.generate64() % (span + 1));
    }
    }
}

double FuzzValues::fraction()
{
    if (chance(60))
        return pick(awkwardDoubles);
    // Otherwise the value is uniform in [-1000, 1000), because generateDouble lies in [0, 1).
    return (m_random.generateDouble() - 0.5) * 2000.0;
}

QVariant FuzzValues::number()
{
    return chance(50) ? integer() : QVariant(fraction());
}

QString FuzzValues::text()
{
    switch (below(4)) {
    case 0:
    case 1:
        return pick(awkwardTexts);
    case 2:
        // This is a name-based id built from a random number, so it repeats under the same seed,
        // unlike createUuid.
        return QUuid::createUuidV5(QUuid(), QString::number(m_random.generate64())).toString();
    default: {
        QString printable;
        // One text in 20 is 5000 characters long. The rest are 0..39 characters of printable
        // ASCII: 0x20 plus below(0x5f) covers 0x20..0x7e.
        const int length = chance(5) ? 5000 : below(40);
        for (int i = 0; i < length; ++i)
            printable.append(QChar(0x20 + below(0x5f)));
        return printable;
    }
    }
}

QVariant FuzzValues::anyValue(int depth)
{
    // From depth 2 only scalar kinds 0..5 are drawn, so lists and maps nest at most two levels
    // deep.
    const int kinds = depth >= 2 ? 6 : 8;
    switch (below(kinds)) {
    case 0:
        return QVariant::fromValue(nullptr);
    case 1:
        return chance(50);
    case 2:
        return integer();
    case 3:
        return fraction();
    case 4:
    // Texts take two of the kinds, so they come up twice as often as each other scalar.
    case 5:
        return text();
    case 6: {
        QVariantList list;
        for (int i = below(4); i > 0; --i)
            list.append(anyValue(depth + 1));
        return list;
    }
    default: {
        QVariantMap map;
        for (int i = below(4); i > 0; --i)
            map.insert(text(), anyValue(depth + 1));
        return map;
    }
    }
}

QByteArray FuzzValues::garbageBytes(int maximumLength)
{
    QByteArray bytes;
    // The length is 0..maximumLength, and each byte is uniform over 0..255.
    for (int i = below(maximumLength + 1); i > 0; --i)
        bytes.append(static_cast<char>(below(256)));
    return bytes;
}

QByteArray FuzzValues::garbageLine()
{
    static const QList<QByteArray> shapes {
        "{",
        "}",
        "[]",
        "5",
        "\"x\"",
        "null",
        "{\"id\":1,\"method\":",
        "{\"id\":1,\"method\":\"TevraEnergy.GetPhasePowerLimit\",\"params\":{}}}",
        "{\"id\":1,\"method\":\"Energy.GetRootMeter\"",
        "{\"id\":1e999,\"method\":\"Energy.GetRootMeter\"}",
        "{\"id\":1,\"method\":\"Integrations.GetThings\",\"params\":{\"thingId\":\"\xff\xfe\"}}",
        "\xef\xbb\xbf{\"id\":1}",
    };
    QByteArray line;
    switch (below(3)) {
    case 0:
        line = pick(shapes);
        break;
    case 1:
        // Up to 2000 identical opening brackets, to test deep nesting.
        line = QByteArray(1 + below(2000), chance(50) ? '[' : '{');
        break;
    default:
        line = garbageBytes(300);
        break;
    }
    // A line feed would split one case into several requests, so each becomes a space.
    line.replace('\n', ' ');
    // This keeps the promise of at least one non-space byte: an empty or all-space draw gets an
    // "x".
    if (line.trimmed().isEmpty())
        line.append('x');
    return line;
}
