// Deleting records of an array: many at once, interleaved with every kind of
// read, the same record twice, and every record. Each state is checked against
// a plain model of the records.
#include <QtTest>

#include <algorithm>
#include <random>
#include <tuple>

#include "mdx_fixture.h"

using namespace fx;

namespace {

// One live record as the model sees it; `seq` is its storing order.
struct Ref {
    MDRData* rec;
    QByteArray key;
    int g;
    int n;
    int seq;
};

QByteArray keyOf(int i) { return "k" + QByteArray::number(i * 7919 % 100003).rightJustified(6, '0'); }

// An array keyed by "KeyLink" (unique) and by "g;n" (with duplicates).
struct Table {
    Arr a;
    std::vector<Ref> model;
    int nextSeq = 0;

    Table()
    {
        addFields(a, {def("KeyLink", MDR_TEXT), def("g", MDR_INT32), def("n", MDR_INT32)});
        addKey(a, "KeyLink", 0);
        addKey(a, "g;n");
    }
    bool add(int i)
    {
        MDRData* r = MDARecNew(a);
        const QByteArray k = keyOf(i);
        if (set(a, r, "KeyLink", text(k)) || set(a, r, "g", i32(i % 5)) || set(a, r, "n", i32(i % 3))
            || MDARecPost(r, nullptr))
            return false;
        model.push_back({r, k, i % 5, i % 3, nextSeq++});
        return true;
    }
    std::vector<Ref> sortedBy(int key) const
    {
        std::vector<Ref> s = model;
        std::sort(s.begin(), s.end(), [key](const Ref& x, const Ref& y) {
            if (key == 0)
                return x.key < y.key;
            return std::tie(x.g, x.n, x.seq) < std::tie(y.g, y.n, y.seq);
        });
        return s;
    }
};

MDRData* seekKey(MDArray* a, const QByteArray& k, int* pos = nullptr)
{
    const MDRVar v = text(k);
    return MDARecSeekV(a, 0, &v, pos);
}

// Records of key k, walked by position.
QVector<MDRData*> walk(MDArray* a, int k)
{
    QVector<MDRData*> out;
    for (int i = 0; i < MDARecCount(a, k); ++i)
        out << MDARec(a, k, i);
    return out;
}

QVector<MDRData*> recsOf(const std::vector<Ref>& refs)
{
    QVector<MDRData*> out;
    for (const Ref& r : refs)
        out << r.rec;
    return out;
}

// The KeyLink values of key k's order.
QVector<QByteArray> keysInOrder(MDArray* a, int k)
{
    QVector<QByteArray> out;
    for (MDRData* r : walk(a, k)) {
        MDRVar v;
        MDRGetVal(MDAFldByName(a, "KeyLink"), r, &v);
        out << QByteArray(v.v.t.ptr, v.v.t.len);
    }
    return out;
}

QVector<QByteArray> keysOf(const std::vector<Ref>& refs)
{
    QVector<QByteArray> out;
    for (const Ref& r : refs)
        out << r.key;
    return out;
}

} // namespace

class TestMdxDelete : public QObject {
    Q_OBJECT

private slots:
    void deletionsAmongReads_data();
    void deletionsAmongReads();
    void deletingTwiceIsRefused();
    void deletingEveryRecord_data();
    void deletingEveryRecord();
};

void TestMdxDelete::deletionsAmongReads_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("batch");   // deletions between two full checks
    QTest::addColumn<QString>("read"); // what is read after each deletion
    for (const char* read : {"seeks", "positions", "counts", "walks", "copies", "packs", "posts", "edits"}) {
        QTest::addRow("one at a time, %s", read) << 300 << 1 << QString(read);
        QTest::addRow("batches of 40, %s", read) << 300 << 40 << QString(read);
        // More than half of the records in one batch.
        QTest::addRow("batches of 200, %s", read) << 300 << 200 << QString(read);
    }
}

// A deleted record leaves every key, count, walk, copy and packed form at
// once, whatever is read between deletions.
void TestMdxDelete::deletionsAmongReads()
{
    QFETCH(int, records);
    QFETCH(int, batch);
    QFETCH(QString, read);
    Table t;
    for (int i = 0; i < records; ++i)
        QVERIFY(t.add(i));
    std::mt19937 rng(uint32_t(records * 31 + batch));
    QVector<QByteArray> gone;
    int added = records;

    auto readBetween = [&]() {
        if (read == "seeks") {
            for (const QByteArray& k : gone)
                QVERIFY(!seekKey(t.a, k));
            for (size_t i = 0; i < t.model.size(); i += 17)
                QCOMPARE(seekKey(t.a, t.model[i].key), t.model[i].rec);
            // A prefix seek on the key with duplicates finds the first live one.
            for (int g = 0; g < 5; ++g) {
                const std::vector<Ref> s = t.sortedBy(1);
                const auto first = std::find_if(s.begin(), s.end(), [g](const Ref& r) { return r.g == g; });
                const MDRVar v = i32(g);
                QCOMPARE(MDARecSeekVN(t.a, 1, &v, 1, nullptr), first == s.end() ? nullptr : first->rec);
            }
        } else if (read == "positions") {
            const std::vector<Ref> s = t.sortedBy(0);
            for (size_t i = 0; i < s.size(); i += 13) {
                int pos = -1;
                QCOMPARE(seekKey(t.a, s[i].key, &pos), s[i].rec);
                QCOMPARE(pos, int(i));
            }
            if (!gone.isEmpty()) {
                int pos = 0;
                QVERIFY(!seekKey(t.a, gone.last(), &pos));
                QCOMPARE(pos, -1);
            }
        } else if (read == "counts") {
            QCOMPARE(MDARecCount(t.a, 0), int(t.model.size()));
            QCOMPARE(MDARecCount(t.a, 1), int(t.model.size()));
            QCOMPARE(MDARecTotal(t.a), int(t.model.size()));
            QVERIFY(!MDARec(t.a, 1, int(t.model.size())));
            QVERIFY(!MDARecAt(t.a, int(t.model.size())));
        } else if (read == "walks") {
            QCOMPARE(walk(t.a, 1), recsOf(t.sortedBy(1)));
            QVector<MDRData*> stored;
            for (int i = 0; i < MDARecTotal(t.a); ++i)
                stored << MDARecAt(t.a, i);
            QCOMPARE(stored, recsOf(t.model));
        } else if (read == "copies") {
            Arr copy;
            QCOMPARE(MDACopy(copy, t.a, 3), 0);
            QCOMPARE(MDARecTotal(copy), int(t.model.size()));
            QCOMPARE(keysInOrder(copy, 1), keysOf(t.sortedBy(1)));
            QCOMPARE(keysInOrder(copy, 0), keysOf(t.sortedBy(0)));
        } else if (read == "packs") {
            const QByteArray bytes = pack(t.a);
            QVERIFY(!bytes.isEmpty());
            Arr back;
            QCOMPARE(MDXArrayUnPackN(back, bytes.constData(), bytes.size(), 1), 0);
            QCOMPARE(MDARecTotal(back), int(t.model.size()));
            QCOMPARE(keysInOrder(back, 1), keysOf(t.sortedBy(1)));
        } else if (read == "posts") {
            // New records, some with the key of a deleted one; fewer come
            // than go, so the array still empties.
            const int i = added++;
            if (i % 2 == 0) {
                int64_t out = -1;
                QVERIFY(t.add(i));
                QCOMPARE(MDARecPost(t.model.back().rec, &out), 0);
                const std::vector<Ref> s = t.sortedBy(0);
                QCOMPARE(s[size_t(out)].rec, t.model.back().rec);
            }
            if (!gone.isEmpty() && i % 3 == 0) {
                MDRData* r = MDARecNew(t.a);
                QCOMPARE(set(t.a, r, "KeyLink", text(gone.last())), 0);
                QCOMPARE(MDARecPost(r, nullptr), 0);
                t.model.push_back({r, gone.last(), -1, -1, t.nextSeq++}); // null g and n order first
                QCOMPARE(seekKey(t.a, gone.last()), r);
                gone.removeLast();
            }
        } else if (read == "edits" && !t.model.empty()) {
            // A live record moves within the key with duplicates.
            Ref& m = t.model[size_t(rng() % t.model.size())];
            MDRData* e = MDARecEdit(m.rec);
            QCOMPARE(e, m.rec);
            m.n = int(rng() % 4);
            QCOMPARE(set(t.a, e, "n", i32(m.n)), 0);
            QCOMPARE(MDARecPost(e, nullptr), 0);
        }
    };
    auto checkAll = [&]() {
        QCOMPARE(MDARecCount(t.a, 0), int(t.model.size()));
        QCOMPARE(walk(t.a, 0), recsOf(t.sortedBy(0)));
        QCOMPARE(walk(t.a, 1), recsOf(t.sortedBy(1)));
        for (const QByteArray& k : gone)
            QVERIFY(!seekKey(t.a, k));
    };

    while (!t.model.empty()) {
        for (int d = 0; d < batch && !t.model.empty(); ++d) {
            const size_t i = size_t(rng() % t.model.size());
            gone << t.model[i].key;
            QCOMPARE(MDARecDel(t.model[i].rec), 0);
            t.model.erase(t.model.begin() + ptrdiff_t(i));
            readBetween();
            if (QTest::currentTestFailed())
                return;
        }
        checkAll();
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(MDARecTotal(t.a), 0);
}

// A record deleted again before anything else reads the array is refused and
// counted once; nothing edits or stores it either.
void TestMdxDelete::deletingTwiceIsRefused()
{
    Table t;
    for (int i = 0; i < 10; ++i)
        QVERIFY(t.add(i));
    MDRData* r = t.model[4].rec;
    QCOMPARE(MDARecDel(r), 0);
    QCOMPARE(MDARecDel(r), -2);
    QCOMPARE(MDARecCount(t.a, 0), 9);
    QCOMPARE(MDARecCount(t.a, 1), 9);
    QCOMPARE(MDARecTotal(t.a), 9);
    QVERIFY(!MDARecEdit(r));
    QCOMPARE(set(t.a, r, "g", i32(99)), -2);
    QCOMPARE(MDARecPost(r, nullptr), -2);
    QVERIFY(!seekKey(t.a, t.model[4].key));
    t.model.erase(t.model.begin() + 4);
    QCOMPARE(walk(t.a, 1), recsOf(t.sortedBy(1)));
    QCOMPARE(walk(t.a, 0), recsOf(t.sortedBy(0)));
}

void TestMdxDelete::deletingEveryRecord_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("backwards");
    for (int n : {1, 2, 3, 100, 2000}) {
        QTest::addRow("%d forwards", n) << n << false;
        QTest::addRow("%d backwards", n) << n << true;
    }
}

// After the last record goes the array is empty but keeps its fields and
// keys, and takes new records (one with a key it had) as before.
void TestMdxDelete::deletingEveryRecord()
{
    QFETCH(int, records);
    QFETCH(bool, backwards);
    Table t;
    for (int i = 0; i < records; ++i)
        QVERIFY(t.add(i));
    std::vector<Ref> s = t.sortedBy(1);
    if (backwards)
        std::reverse(s.begin(), s.end());
    for (const Ref& r : s)
        QCOMPARE(MDARecDel(r.rec), 0);
    QCOMPARE(MDARecCount(t.a, 0), 0);
    QCOMPARE(MDARecCount(t.a, 1), 0);
    QCOMPARE(MDARecTotal(t.a), 0);
    QVERIFY(!seekKey(t.a, keyOf(0)));
    const MDRVar any = none();
    QVERIFY(!MDARecSeekV(t.a, 1, &any, nullptr));
    QVERIFY(!MDARec(t.a, 0, 0));
    QVERIFY(!MDARecAt(t.a, 0));
    const QByteArray bytes = pack(t.a);
    Arr back;
    QCOMPARE(MDXArrayUnPackN(back, bytes.constData(), bytes.size(), 1), 0);
    QCOMPARE(int(MDAFldCount(back)), 3);
    QCOMPARE(MDAKeyCount(back), 2);
    QCOMPARE(MDARecTotal(back), 0);

    t.model.clear();
    QVERIFY(t.add(0));
    QVERIFY(t.add(records));
    QCOMPARE(seekKey(t.a, keyOf(0)), t.model.front().rec);
    QCOMPARE(walk(t.a, 1), recsOf(t.sortedBy(1)));
    QCOMPARE(MDARecTotal(t.a), 2);
}

QTEST_APPLESS_MAIN(TestMdxDelete)
#include "tst_mdx_delete.moc"
