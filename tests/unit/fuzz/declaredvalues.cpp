/*
 * Generates values for declared params, both inside and outside their declarations, and checks a
 * received value against a declaration. declaredRange turns the declared type and its optional
 * bounds into a double interval, which fitting, hostile and numberMismatch all share. FuzzValues
 * makes every random choice, so the output follows its seed. Params named "port" are routed to the
 * band of ports given at construction.
 */
#include "declaredvalues.h"
#include "fuzzvalues.h"
#include "readback.h"

#include <tevra/jsonnumbers.h>

#include <QUuid>

#include <cmath>
#include <limits>

namespace {

bool isIntegerType(QMetaType::Type type)
{
    return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
        || type == QMetaType::ULongLong;
}

// The range of the declared type, narrowed by the declaration's bounds.
void declaredRange(const ParamType &declaration, double &minimum, double &maximum)
{
    // Types other than Int and UInt start from the whole double range; LongLong and ULongLong are
    // not narrowed to their own limits here.
    minimum = -std::numeric_limits<double>::max();
    maximum = std::numeric_limits<double>::max();
    if (declaration.type() == QMetaType::Int) {
        minimum = std::numeric_limits<qint32>::min();
        maximum = std::numeric_limits<qint32>::max();
    } else if (declaration.type() == QMetaType::UInt) {
        minimum = 0;
        maximum = std::numeric_limits<quint32>::max();
    }
    // Bounds can only narrow the range: a UInt with a declared minimum of -5 keeps 0 as its
    // minimum.
    if (declaration.minValue().isValid())
        minimum = std::max(minimum, declaration.minValue().toDouble());
    if (declaration.maxValue().isValid())
        maximum = std::min(maximum, declaration.maxValue().toDouble());
}

QString numberMismatch(const ParamType &declaration, const QVariant &value)
{
    if (!JsonNumbers::isNumber(value))
        return QStringLiteral("a number is declared");
    const double number = value.toDouble();
    // Integer types refuse non-integral numbers such as 3.7, while 3.0 passes.
    if (isIntegerType(declaration.type()) && std::floor(number) != number)
        return QStringLiteral("an integer is declared");
    double minimum = 0;
    double maximum = 0;
    declaredRange(declaration, minimum, maximum);
    if (number < minimum || number > maximum)
        return QStringLiteral("the declared range is %1..%2").arg(minimum).arg(maximum);
    return QString();
}

} // namespace

DeclaredValues::DeclaredValues(FuzzValues &values, quint16 firstOwnPort, quint16 lastOwnPort)
    : m_values(values)
    , m_firstOwnPort(firstOwnPort)
    , m_lastOwnPort(lastOwnPort)
{ }

QVariant DeclaredValues::ownPort()
{
    // The result always lies in [first, last], and integerIn prefers the two edges.
    return m_values.integerIn(m_firstOwnPort, m_lastOwnPort);
}

QVariant DeclaredValues::hostilePort()
{
    const qint64 port = ownPort().toLongLong();
    // The candidates are an own port plus 2^32, which wraps back to that port if cut to 32 bits,
    // then a fraction, values just outside the 16-bit range, the port as text, and null.
    const QVariantList ports {
        port + (Q_INT64_C(1) << 32), port + 0.7, -1, 0, 65536, QString::number(port),
        QVariant::fromValue(nullptr)};
    return m_values.pick(ports);
}

QVariant DeclaredValues::fitting(const ParamType &declaration)
{
    // Port params are matched by name before anything else, so an allowed-values list on a port is
    // never used.
    if (declaration.name() == QLatin1String("port"))
        return ownPort();
    if (!declaration.allowedValues().isEmpty())
        return m_values.pick(declaration.allowedValues());
    double minimum = 0;
    double maximum = 0;
    declaredRange(declaration, minimum, maximum);
    switch (declaration.type()) {
    case QMetaType::Bool:
        return m_values.chance(50);
    case QMetaType::Int:
    case QMetaType::UInt:
        // ceil and floor keep the result inside fractional bounds: a minimum of 0.5 and a maximum
        // of 9.7 give 1..9.
        return m_values.integerIn(static_cast<qint64>(std::ceil(minimum)),
                                  static_cast<qint64>(std::floor(maximum)));
    case QMetaType::Double: {
        // Doubles are clamped to ±1e6. In 30% of draws the lower bound itself is returned;
        // otherwise a point on a 1001-step grid between the bounds, so below(1001) = 500 gives the
        // midpoint.
        const double low = std::max(minimum, -1e6);
        const double high = std::min(maximum, 1e6);
        return m_values.chance(30) ? low : low + (high - low) * (m_values.below(1001) / 1000.0);
    }
    case QMetaType::QUuid:
        // This is a fresh random id in braces, not one the core knows.
        return QUuid::createUuid().toString();
    default:
        return m_values.text();
    }
}

QVariant DeclaredValues::hostile(const ParamType &declaration)
{
    if (declaration.name() == QLatin1String("port"))
        return hostilePort();
    // In 30% of draws the declaration is ignored entirely and any JSON value is returned,
    // including nested lists and maps.
    if (m_values.chance(30))
        return m_values.anyValue();
    double minimum = 0;
    double maximum = 0;
    declaredRange(declaration, minimum, maximum);
    // For an Int declared 1..32 this offers 0, 33, 0.5, 32.5, a random fraction, a random integer,
    // "32" as text, and 0.5 again; the random candidates may happen to fit.
    const QVariantList outside {minimum - 1,
                                maximum + 1,
                                minimum - 0.5,
                                maximum + 0.5,
                                m_values.fraction(),
                                m_values.integer(),
                                QString::number(maximum),
                                0.5};
    return m_values.pick(outside);
}

QString DeclaredValues::mismatch(const ParamType &declaration, const QVariant &value)
{
    // This is checked first: a JSON null never fits, whatever the declaration.
    if (value.userType() == QMetaType::Nullptr)
        return QStringLiteral("a null is refused: a param left out takes its default");
    // A declared list of allowed values is checked before the type.
    if (!declaration.allowedValues().isEmpty() && !declaration.allowedValues().contains(value))
        return QStringLiteral("it is none of the allowed values");
    switch (declaration.type()) {
    case QMetaType::Bool:
        // Only a real boolean passes; the number 1 or the text "true" do not.
        return value.userType() == QMetaType::Bool ? QString()
                                                   : QStringLiteral("a boolean is declared");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return numberMismatch(declaration, value);
    case QMetaType::QString:
        return value.userType() == QMetaType::QString ? QString()
                                                      : QStringLiteral("a text is declared");
    // Other declared types, UUIDs among them, are not checked here and pass once they survive the
    // null and allowed-value checks.
    default:
        return QString();
    }
}
