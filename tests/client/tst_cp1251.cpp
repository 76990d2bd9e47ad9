// The platform's Windows-1251 table must agree with the system codec, and its
// byte order with the order of the decoded texts.
#include <QTextCodec>
#include <QtTest>

#include "ZunCp1251.h"

// Qt's own Windows-1251 codec serves as the reference for the conversions, and QString::compare
// for the order.
class TestCp1251 : public QObject {
    Q_OBJECT

private slots:
    void decodesEveryByteAsTheCodec();
    void encodesAsTheCodec();
    void emptyIsNull();
    void unknownCharactersBecomeQuestionMarks();
    void compareFollowsDecodedOrder();
    void fromUtf8_data();
    void fromUtf8();
    void sortPrefixOrdersAsCompare();
};

static QTextCodec* codec() { return QTextCodec::codecForName("Windows-1251"); }

void TestCp1251::decodesEveryByteAsTheCodec()
{
    QByteArray all;
    // Starts at 1, so the zero byte is not part of this comparison.
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(ZunCp1251::toUnicode(all.constData(), all.size()), codec()->toUnicode(all));
}

void TestCp1251::encodesAsTheCodec()
{
    const QString text = QString::fromUtf8("Ёжик и ёлка №5 — «Насос» 12,5 € ABC xyz");
    QCOMPARE(ZunCp1251::fromUnicode(text), codec()->fromUnicode(text));
    // The buffer of a longer previous value is reused, not kept whole.
    QByteArray out("a much longer previous value");
    // The buffer holds 28 bytes beforehand and must end up with 4, one per letter.
    ZunCp1251::fromUnicode(QString::fromUtf8("Кран"), out);
    QCOMPARE(out, codec()->fromUnicode(QString::fromUtf8("Кран")));
}

void TestCp1251::emptyIsNull()
{
    QVERIFY(ZunCp1251::toUnicode("", 0).isNull());
    // A null pointer gives a null string even with a length of 3, so the pointer has to be checked
    // before anything is read.
    QVERIFY(ZunCp1251::toUnicode(nullptr, 3).isNull());
    QVERIFY(ZunCp1251::fromUnicode(QString()).isEmpty());
}

void TestCp1251::unknownCharactersBecomeQuestionMarks()
{
    QCOMPARE(ZunCp1251::fromUnicode(QString::fromUtf8("a中b")), QByteArray("a?b"));
    // The emoji is a surrogate pair in UTF-16. It must give one question mark, not one per unit.
    QCOMPARE(ZunCp1251::fromUnicode(QString::fromUtf8("a😀b")), QByteArray("a?b")); // one character, two units
}

// Reduces a comparison result to -1, 0 or 1, as two compare functions may agree on the order and
// still return different numbers.
static int sign(int v) { return (v > 0) - (v < 0); }

// Texts are ordered without regard to case first, and case decides only between texts that are
// otherwise equal: "аб" and "аБ" tie, then "аб" comes after "аБ". Plain byte order would not do,
// as ё has a lower byte than а in Windows-1251 but follows я in Unicode.
void TestCp1251::compareFollowsDecodedOrder()
{
    const QStringList words = QString::fromUtf8("а А б Б е Е ё Ё ж я Я a A b B z Z 1 10 2 аб аБ Аб абв ав "
                                                "№ « — яблоко Яблоко ЯБЛОКО ель Ель ёж Ёж")
                                  .split(QLatin1Char(' '))
                              << QString();
    // Every word meets every other in both directions and also itself, so symmetry and equality
    // are covered too.
    for (const QString& x : words)
        for (const QString& y : words) {
            const QByteArray a = codec()->fromUnicode(x), b = codec()->fromUnicode(y);
            const int ci = x.compare(y, Qt::CaseInsensitive);
            const int expected = sign(ci != 0 ? ci : x.compare(y, Qt::CaseSensitive));
            QVERIFY2(sign(ZunCp1251::compare(a.constData(), a.size(), b.constData(), b.size())) == expected,
                     qPrintable(x + QLatin1String(" vs ") + y));
        }
}

void TestCp1251::fromUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("expected"); // empty: as fromUnicode of the decoded text
    QTest::newRow("ascii, longer than a word") << QByteArray("KeyLink 0123456789abcdef end") << QByteArray();
    QTest::newRow("cyrillic among ascii") << QByteArray("Насос №5 — «Кран» Ёж ёлка 12,5 € ok") << QByteArray();
    QTest::newRow("ascii after cyrillic") << QByteArray("ЖЖ01234567890123456789") << QByteArray();
    QTest::newRow("outside the code page") << QByteArray("a中b😀c") << QByteArray("a?b?c");
    QTest::newRow("empty") << QByteArray("") << QByteArray();
    // The lone lead byte at the end becomes one question mark, and nothing may be read past the
    // given length.
    QTest::newRow("a cut sequence") << QByteArray("ab\xD0") << QByteArray("ab?");
    // Each stray byte counts by itself, giving two question marks. The literal is split before b
    // because b is a hex digit and would otherwise be read as part of the escape.
    QTest::newRow("a stray continuation") << QByteArray("a\x80\xBF" "b") << QByteArray("a??b");
    // An overlong form's two bytes each; an encoded surrogate as one character.
    QTest::newRow("overlong and surrogate") << QByteArray("\xC0\xAF\xED\xA0\x80x") << QByteArray("???x");
}

void TestCp1251::fromUtf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, expected);
    QByteArray out("a longer previous value in the buffer");
    ZunCp1251::fromUtf8(utf8.constData(), utf8.size(), out);
    // Rows without an expected value take it from fromUnicode, so the direct path must match the
    // detour through QString.
    if (expected.isEmpty())
        expected = ZunCp1251::fromUnicode(QString::fromUtf8(utf8));
    QCOMPARE(out, expected);
}

// Wherever two keys differ they order as compare() does; equal keys come
// only from texts whose first sixteen characters fold alike.
void TestCp1251::sortPrefixOrdersAsCompare()
{
    // The long texts probe the sixteen-character limit: "Запись номер 1000 корневой" and the 10000
    // variant both begin with "Запись номер 100", which is exactly sixteen characters, so their
    // keys may be equal. The text of one zero character must get a different key from the empty
    // text.
    QStringList words = QString::fromUtf8("а А б Б е Е ё Ё ж я Я a A b B z Z 1 10 2 аб аБ Аб абв ав № « — яблоко Яблоко "
                                          "ЯБЛОКО ель Ель ёж Ёж")
                            .split(QLatin1Char(' '))
                        << QString() << QString(QChar(0)) << QString::fromUtf8("Запись номер 1000 корневой")
                        << QString::fromUtf8("Запись номер 10000 корневой") << QString::fromUtf8("запись номер 1000 корневой таблицы")
                        << QString::fromUtf8("Запись номер 1000 корнеВой") << QString::fromUtf8("Запись номер 100");
    for (const QString& x : words)
        for (const QString& y : words) {
            const QByteArray a = codec()->fromUnicode(x), b = codec()->fromUnicode(y);
            quint64 ka[2], kb[2];
            ZunCp1251::sortPrefix(a.constData(), a.size(), ka);
            ZunCp1251::sortPrefix(b.constData(), b.size(), kb);
            // The first word decides and the second counts only on a tie. The words are unsigned,
            // so they are compared directly; subtracting them could wrap around.
            const int byKey = ka[0] != kb[0] ? (ka[0] < kb[0] ? -1 : 1) : ka[1] != kb[1] ? (ka[1] < kb[1] ? -1 : 1) : 0;
            const int full = sign(ZunCp1251::compare(a.constData(), a.size(), b.constData(), b.size()));
            // Differing keys must give the same order as compare(). Equal keys decide nothing, so
            // a sort has to call compare() for them; here they are only allowed if the first
            // sixteen characters match without regard to case.
            QVERIFY2(byKey == 0 ? x.left(16).compare(y.left(16), Qt::CaseInsensitive) == 0 : byKey == full,
                     qPrintable(x + QLatin1String(" vs ") + y));
        }
}

// No widgets are involved, so a main() with just a QCoreApplication is enough and the test runs
// without a display.
QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
