/*
 * Moves cell values between record fields, QVariant and text, with an invalid QVariant standing
 * for null in both directions. Reading goes from raw through fromVar; user input goes through
 * parse, whose result suits write for the same type code. Moments are doubles counting days from
 * 30.12.1899, which dateTimeOf and dayNumber convert both ways. One compare overload ranks
 * QVariants, the other ranks MDRVar cells directly and so spares the conversion to Unicode.
 */
#include "ZunTabGroupValue.h"

#include <QByteArray>
#include <QDateTime>

#include <cmath>
#include "ZunCp1251.h"

namespace ZunGridValue {

QVariant fromVar(const MDRVar& v)
{
    if (v.isNull)
        return {};
    switch (v.type) {
    case MDR_BOOL:
        return QVariant(v.v.i != 0);
    case MDR_INT32:
        return QVariant(int(v.v.i));
    case MDR_DOUBLE:
        return QVariant(v.v.d);
    case MDR_TEXT:
    case MDR_MEMO:
        // A text that is present but empty stays a valid empty string, distinct from null.
        if (!v.v.t.ptr || v.v.t.len <= 0)
            return QVariant(QString());
        return QVariant(ZunCp1251::toUnicode(v.v.t.ptr, v.v.t.len));
    default:
        return {};
    }
}

MDRVar raw(const MDRField* field, const MDRData* rec)
{
    MDRVar v{};
    // A missing field, a missing record and a failed read all end as null; the reset discards
    // whatever the failed call left in v.
    if (!field || !rec || MDRGetVal(field, rec, &v) != 0) {
        v = MDRVar{};
        v.isNull = 1;
    }
    return v;
}

QVariant read(const MDRField* field, const MDRData* rec) { return fromVar(raw(field, rec)); }

static QVariant parseBool(const QVariant& input, bool* ok)
{
    if (input.type() == QVariant::Bool)
        return input;
    const QString s = input.toString().trimmed().toLower();
    // Blank input means null and leaves ok true, as parse set it; only an unknown word clears ok.
    if (s.isEmpty())
        return {};
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return QVariant(true);
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return QVariant(false);
    *ok = false;
    return {};
}

static QVariant parseInt(const QVariant& input, bool* ok)
{
    if (input.type() == QVariant::Int)
        return input;
    const QString s = input.toString().trimmed();
    if (s.isEmpty())
        return {};
    const int n = s.toInt(ok);
    return *ok ? QVariant(n) : QVariant();
}

static QVariant parseDouble(const QVariant& input, bool* ok)
{
    if (input.type() == QVariant::Double || input.type() == QVariant::Int)
        return QVariant(input.toDouble());
    QString s = input.toString().trimmed();
    if (s.isEmpty())
        return {};
    double d = s.toDouble(ok);
    // 1,5 fails at first, becomes 1.5 and passes, while 1.234,5 becomes 1.234.5 and is refused.
    if (!*ok) // a decimal comma, as Russian users type it
        d = s.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(ok);
    return *ok ? QVariant(d) : QVariant();
}

QVariant parse(uint8_t type, const QVariant& input, bool* ok)
{
    *ok = true;
    if (!input.isValid())
        return {};
    switch (type) {
    case MDR_BOOL:
        return parseBool(input, ok);
    case MDR_INT32:
        return parseInt(input, ok);
    case MDR_DOUBLE:
        return parseDouble(input, ok);
    case MDR_TEXT:
    case MDR_MEMO: {
        const QString s = input.toString();
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    default:
        *ok = false;
        return {};
    }
}

QString text(const QVariant& value)
{
    switch (value.type()) {
    case QVariant::Invalid:
        return QString();
    case QVariant::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QVariant::Int:
        return QString::number(value.toInt());
    case QVariant::Double:
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3, where 17 digits
        // would show 0.30000000000000004.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

static const QDate kDayZero(1899, 12, 30);
static const qint64 kDayMSecs = 86400000;

QDateTime dateTimeOf(double days)
{
    // The bound keeps the cast of the day count to qint64 in range; NaN and infinities give no
    // date.
    if (!std::isfinite(days) || std::fabs(days) > 1e8)
        return QDateTime();
    const double whole = std::trunc(days);
    // The fraction counts forward from midnight even for negative days: -1.25 splits into day -1
    // and 0.25, which is 29.12.1899 06:00.
    qint64 msecs = std::llround(std::fabs(days - whole) * double(kDayMSecs));
    QDate date = kDayZero.addDays(qint64(whole));
    if (msecs >= kDayMSecs) { // rounded up to the next midnight
        msecs -= kDayMSecs;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
}

double dayNumber(const QDateTime& moment)
{
    const double whole = double(kDayZero.daysTo(moment.date()));
    // For 29.12.1899 06:00 whole is -1 and time is 0.25, so the result is -1.25 again and not
    // -0.75.
    const double time = QTime(0, 0).msecsTo(moment.time()) / double(kDayMSecs);
    // Before day zero the whole part alone is negative; the time still counts forward.
    return whole < 0 ? whole - time : whole + time;
}

QDateTime dateTimeNow()
{
    // The local clock reading is relabelled as UTC without conversion, so it matches the moments
    // dateTimeOf builds and no daylight-saving change can shift it.
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

QString dateTimeText(double days)
{
    QDateTime moment = dateTimeOf(days);
    // Past the dates QDate can count to, the number itself says more.
    if (!moment.isValid())
        return text(QVariant(days));
    const int msec = moment.time().msec(); // shown to the nearest second
    // Adding to the whole moment lets the carry reach the date: 23:59:59.600 gains 400 ms and
    // becomes the next midnight, while 23:59:59.499 drops its 499 ms.
    moment = moment.addMSecs(msec >= 500 ? 1000 - msec : -msec);
    return moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

int write(const MDRField* field, MDRData* rec, uint8_t type, const QVariant& value)
{
    MDRVar v{};
    v.type = type;
    v.isNull = value.isValid() ? 0 : 1;
    // Declared outside the switch because v only points into these bytes, which must live until
    // MDRSetVal returns.
    QByteArray bytes;
    if (value.isValid()) {
        switch (type) {
        case MDR_BOOL:
            v.v.i = value.toBool() ? 1 : 0;
            break;
        case MDR_INT32:
            v.v.i = value.toInt();
            break;
        case MDR_DOUBLE:
            v.v.d = value.toDouble();
            break;
        default:
            bytes = ZunCp1251::fromUnicode(value.toString());
            v.v.t.len = bytes.size();
            v.v.t.ptr = bytes.constData();
            break;
        }
    }
    return MDRSetVal(field, rec, &v);
}

int compare(const QVariant& a, const QVariant& b)
{
    // Null ranks before any value and two nulls are equal: the subtraction gives -1, 1 or 0.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    switch (a.type()) {
    case QVariant::Bool:
    case QVariant::Int: {
        const qlonglong x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case QVariant::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default: {
        const QString x = a.toString(), y = b.toString();
        const int c = x.compare(y, Qt::CaseInsensitive);
        // Case only breaks ties, so abc and ABC sort side by side yet never compare as equal.
        return c != 0 ? c : x.compare(y, Qt::CaseSensitive);
    }
    }
}

static bool isText(uint8_t type) { return type == MDR_TEXT || type == MDR_MEMO; }

// What fromVar turns into no value.
static bool isNone(const MDRVar& v)
{
    return v.isNull || !(v.type == MDR_BOOL || v.type == MDR_INT32 || v.type == MDR_DOUBLE || isText(v.type));
}

template <typename T>
static int order(T x, T y)
{
    return x < y ? -1 : (x > y ? 1 : 0);
}

int compare(const MDRVar& a, const MDRVar& b)
{
    if (isNone(a) || isNone(b))
        return int(!isNone(a)) - int(!isNone(b));
    if (isText(a.type)) {
        const int alen = a.v.t.ptr ? a.v.t.len : 0, blen = isText(b.type) && b.v.t.ptr ? b.v.t.len : 0;
        return ZunCp1251::compare(a.v.t.ptr, alen, b.v.t.ptr, blen);
    }
    if (a.type == MDR_DOUBLE)
        return order(a.v.d, b.type == MDR_DOUBLE ? b.v.d : double(b.v.i));
    return order(qlonglong(a.v.i), b.type == MDR_DOUBLE ? qlonglong(b.v.d) : qlonglong(b.v.i));
}

bool same(const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Once either side is a string both are compared as exact text, so the number 5 equals the
    // string 5, but abc differs from ABC.
    if (a.type() == QVariant::String || b.type() == QVariant::String)
        return a.toString() == b.toString();
    return compare(a, b) == 0;
}

bool isNumber(uint8_t type) { return type == MDR_INT32 || type == MDR_DOUBLE; }

} // namespace ZunGridValue
