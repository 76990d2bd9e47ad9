// Speed of the data-array library on a table of 100,000 records of 10 fields,
// beside plain containers doing the same work in the same run: a std::vector
// sorted once and searched with std::lower_bound, and a std::multimap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "mdx.h"

namespace {

// Both row generation and the record check in BM_Unpack_Mdx use this count, and the walk results
// are divided by it.
constexpr int kRecords = 100000;
// With 100,000 records spread at random over 1,000 tables, a table holds about 100 records.
constexpr int kTables = 1000;
// This many lookups make up one iteration of a seek benchmark, so the summary divides by it to get
// the time of one seek.
constexpr int kSeeks = 1000000;

// One record as plain C++ data: the same values the array holds.
struct Row {
    std::string keyLink, tablesKey, nameLat, nameLoc, hint, param;
    int32_t pos = 0, size = 0, hide = 0;
    double val = 0;
    bool paramNull = false;
};

// The values for one seek on TablesKey and pos, in that order. The text value borrows its
// characters from a string in Data::probeKeys.
struct Probe {
    MDRVar v[2];
};

// The fixture shared by the benchmarks. probes points into the strings of probeKeys, so probeKeys
// must stay unchanged once probes is filled.
struct Data {
    std::vector<Row> rows;
    std::vector<std::pair<std::string, int32_t>> probeKeys;
    std::vector<Probe> probes;
    MDArray* arr = nullptr;
    std::vector<char> packed;
};

// Makes a 38-character text: 32 random hex digits, four dashes and two braces. It draws from rng
// 32 times, so changing the digit count also shifts the values of the fields generated after it.
std::string guid(std::mt19937& rng)
{
    static const char* hex = "0123456789ABCDEF";
    std::string s = "{";
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            s += '-';
        s += hex[rng() % 16];
    }
    return s + "}";
}

std::vector<Row> makeRows()
{
    // The fixed seed gives the same rows in each run. The order of the rng calls below is part of
    // that: adding or moving one changes the data.
    std::mt19937 rng(7);
    std::vector<Row> rows(kRecords);
    // The next free pos of each table. The first three rows that fall into table 42 get pos 0, 1
    // and 2, so a (tablesKey, pos) pair is unique and a probe matches exactly one row.
    std::vector<int32_t> nextPos(kTables, 0);
    for (Row& r : rows) {
        const int t = int(rng() % kTables);
        r.keyLink = guid(rng);
        r.tablesKey = "$Tbl_Table" + std::to_string(t);
        r.pos = nextPos[size_t(t)]++;
        // 100,000 rows draw from 50,000 names, so this key has duplicates, unlike the (tablesKey,
        // pos) pair.
        r.nameLat = "Field" + std::to_string(rng() % 50000);
        r.nameLoc = "\xCF\xEE\xEB\xE5 " + std::to_string(rng() % 1000); // "Поле" in Windows-1251
        r.size = int32_t(rng() % 256);
        r.hide = int32_t(rng() % 2);
        r.val = double(rng() % 100000) / 7.0;
        r.hint = "Подсказка к полю номер " + std::to_string(rng());
        r.paramNull = rng() % 2;
        r.param = r.paramNull ? "" : "ENUM=a;b;c";
    }
    return rows;
}

// Wraps a string without copying it: the result holds s.data() and is valid only while s lives
// unchanged. A temporary must not be passed if the value outlives the full expression.
MDRVar textVar(const std::string& s)
{
    MDRVar v;
    std::memset(&v, 0, sizeof v);
    v.type = MDR_TEXT;
    v.v.t.len = int32_t(s.size());
    v.v.t.ptr = s.data();
    return v;
}

// The value goes into the integer member whatever the type tag says, which lets buildArray pass
// hide as MDR_BOOL through the same function.
MDRVar intVar(int32_t i, uint8_t type = MDR_INT32)
{
    MDRVar v;
    std::memset(&v, 0, sizeof v);
    v.type = type;
    v.v.i = i;
    return v;
}

MDRVar realVar(double d)
{
    MDRVar v;
    std::memset(&v, 0, sizeof v);
    v.type = MDR_DOUBLE;
    v.v.d = d;
    return v;
}

MDRFieldDef def(const char* name, uint8_t type)
{
    MDRFieldDef d;
    // Zeroing first gives the members not set here a defined value. The name with its closing zero
    // must fit in d.name.
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.name, name);
    d.type = type;
    return d;
}

// Adds one key. The fields are named in one string, separated by semicolons when the key has more
// than one, as in "TablesKey;pos".
void addKey(MDArray* a, const char* fields, int option)
{
    MDKeyDesc d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.fields, fields);
    d.option = option;
    MDAKeyAdd(a, 1, &d);
}

// Fills a new array with the rows but adds no keys; callers follow with addKeys, so indexing
// starts with the whole table present. The caller owns the result and releases it with MDADestroy;
// the one kept in Data lives until the process ends.
MDArray* buildArray(const std::vector<Row>& rows)
{
    MDArray* a = nullptr;
    MDACreate(&a, 0);
    // The order here must match the order of the values in v below, because field i is set from
    // value i.
    const MDRFieldDef defs[10] = {def("KeyLink", MDR_TEXT), def("TablesKey", MDR_TEXT), def("pos", MDR_INT32),
                                  def("nameLat", MDR_TEXT), def("nameLoc", MDR_TEXT), def("size_", MDR_INT32),
                                  def("hide", MDR_BOOL), def("val", MDR_DOUBLE), def("hint", MDR_MEMO),
                                  def("param", MDR_TEXT)};
    MDAFldAdd(a, 10, defs);
    MDRField* f[10];
    for (int i = 0; i < 10; ++i)
        f[i] = MDAFldByNum(a, i);
    // A null param is passed as a text value with isNull set, which keeps it distinct from an
    // empty text. One instance serves the whole loop.
    MDRVar nullText;
    std::memset(&nullText, 0, sizeof nullText);
    nullText.type = MDR_TEXT;
    nullText.isNull = 1;
    for (const Row& r : rows) {
        MDRData* rec = MDARecNew(a);
        const MDRVar v[10] = {textVar(r.keyLink), textVar(r.tablesKey), intVar(r.pos),     textVar(r.nameLat),
                              textVar(r.nameLoc), intVar(r.size),       intVar(r.hide, MDR_BOOL), realVar(r.val),
                              textVar(r.hint),    r.paramNull ? nullText : textVar(r.param)};
        for (int i = 0; i < 10; ++i)
            MDRSetVal(f[i], rec, &v[i]);
        MDARecPost(rec, nullptr);
    }
    return a;
}

// The order of these calls matters: the seek and walk benchmarks ask for key 1 and mean
// TablesKey;pos, the second one added. BM_Unpack_Mdx counts records through key 2.
void addKeys(MDArray* a)
{
    addKey(a, "KeyLink", 0);
    addKey(a, "TablesKey;pos", 8);
    addKey(a, "nameLat", 8);
}

// Builds the fixture on the first call and returns the same object afterwards. It is never freed,
// so references and the pointers inside it stay valid for the whole run.
Data& data()
{
    static Data* d = [] {
        auto* x = new Data;
        x->rows = makeRows();
        // A separate generator with its own seed picks the probes, so changing the number of seeks
        // leaves the rows as they are. Probes are copied from existing rows, so a lookup that
        // finds nothing is an error.
        std::mt19937 rng(11);
        x->probeKeys.reserve(kSeeks);
        for (int i = 0; i < kSeeks; ++i) {
            const Row& r = x->rows[rng() % kRecords];
            x->probeKeys.emplace_back(r.tablesKey, r.pos);
        }
        // This runs only after probeKeys is complete. Growing the vector later could move its
        // strings, and short strings keep their characters inside the object, so the stored
        // pointers would dangle.
        for (const auto& k : x->probeKeys)
            x->probes.push_back(Probe{{textVar(k.first), intVar(k.second)}});
        x->arr = buildArray(x->rows);
        addKeys(x->arr);
        // The call with a null buffer returns the size needed; the second call writes the bytes.
        // BM_Unpack_Mdx reads this result, and the pack benchmarks size their buffers from it.
        const int32_t n = MDXArrayPack(x->arr, nullptr, 0);
        x->packed.resize(size_t(n));
        MDXArrayPack(x->arr, x->packed.data(), n);
        return x;
    }();
    return *d;
}

// ---- baselines ----

using TKey = std::pair<std::string, int32_t>;

// Three sorted indexes over the rows, the counterpart of the array's three keys. An entry holds a
// copy of the key and the row's position in the vector, so it is valid only for the row order it
// was built from.
struct Sorted {
    std::vector<std::pair<TKey, uint32_t>> byTablePos;
    std::vector<std::pair<std::string, uint32_t>> byKeyLink, byName;
};

Sorted sortRows(const std::vector<Row>& rows)
{
    Sorted s;
    s.byTablePos.reserve(rows.size());
    s.byKeyLink.reserve(rows.size());
    s.byName.reserve(rows.size());
    for (uint32_t i = 0; i < rows.size(); ++i) {
        s.byKeyLink.emplace_back(rows[i].keyLink, i);
        s.byTablePos.emplace_back(TKey(rows[i].tablesKey, rows[i].pos), i);
        s.byName.emplace_back(rows[i].nameLat, i);
    }
    // A stable sort keeps rows with equal keys in row order. A multimap also keeps equal keys in
    // insertion order, so both baselines visit duplicates alike.
    std::stable_sort(s.byKeyLink.begin(), s.byKeyLink.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // Pairs compare by table text first, then by pos as a number. "$Tbl_Table10" therefore comes
    // before "$Tbl_Table2", while pos 2 comes before pos 10 within a table.
    std::stable_sort(s.byTablePos.begin(), s.byTablePos.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::stable_sort(s.byName.begin(), s.byName.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return s;
}

struct Maps {
    std::multimap<std::string, uint32_t> byKeyLink, byName;
    std::multimap<TKey, uint32_t> byTablePos;
};

Maps mapRows(const std::vector<Row>& rows)
{
    Maps m;
    for (uint32_t i = 0; i < rows.size(); ++i) {
        m.byKeyLink.emplace(rows[i].keyLink, i);
        m.byTablePos.emplace(TKey(rows[i].tablesKey, rows[i].pos), i);
        m.byName.emplace(rows[i].nameLat, i);
    }
    return m;
}

// Writes a 4-byte length and then the characters, with no closing zero: "abc" takes 7 bytes.
// Numbers are in the machine's own byte order, which suits data read back in the same process.
void putText(std::vector<char>& out, const std::string& s)
{
    const uint32_t n = uint32_t(s.size());
    const char* p = reinterpret_cast<const char*>(&n);
    out.insert(out.end(), p, p + 4);
    out.insert(out.end(), s.begin(), s.end());
}

template <class T>
void putNum(std::vector<char>& out, T v)
{
    const char* p = reinterpret_cast<const char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// Writes the row count and then the rows field by field. parse must read the same fields in the
// same order and with the same widths, so change the two together.
void serialize(const std::vector<Row>& rows, std::vector<char>& out)
{
    // Clearing keeps the capacity, so a buffer reused across iterations need not be allocated
    // again once it is large enough.
    out.clear();
    putNum(out, uint32_t(rows.size()));
    for (const Row& r : rows) {
        putText(out, r.keyLink);
        putText(out, r.tablesKey);
        putNum(out, r.pos);
        putText(out, r.nameLat);
        putText(out, r.nameLoc);
        putNum(out, r.size);
        putNum(out, r.hide);
        putNum(out, r.val);
        putText(out, r.hint);
        putNum(out, uint8_t(r.paramNull));
        putText(out, r.param);
    }
}

// A read cursor over a buffer it does not own; p moves forward with each value taken.
struct In {
    const char* p;
    const char* end;
    template <class T>
    T num()
    {
        // The value stays zero when fewer bytes remain than the type needs. The copy goes through
        // memcpy because a number follows text of varying length and may not be aligned.
        T v{};
        if (end - p >= ptrdiff_t(sizeof v))
            std::memcpy(&v, p, sizeof v);
        p += sizeof v;
        return v;
    }
    std::string text()
    {
        const uint32_t n = num<uint32_t>();
        std::string s(p, std::min<size_t>(n, size_t(end - p)));
        p += n;
        return s;
    }
};

std::vector<Row> parse(const std::vector<char>& buf)
{
    In in{buf.data(), buf.data() + buf.size()};
    std::vector<Row> rows(in.num<uint32_t>());
    for (Row& r : rows) {
        r.keyLink = in.text();
        r.tablesKey = in.text();
        r.pos = in.num<int32_t>();
        r.nameLat = in.text();
        r.nameLoc = in.text();
        r.size = in.num<int32_t>();
        r.hide = in.num<int32_t>();
        r.val = in.num<double>();
        r.hint = in.text();
        r.paramNull = in.num<uint8_t>();
        r.param = in.text();
    }
    return rows;
}

// ---- the measured operations ----

void BM_Build_Mdx(benchmark::State& st)
{
    const Data& d = data();
    for (auto _ : st) {
        MDArray* a = buildArray(d.rows);
        addKeys(a);
        benchmark::DoNotOptimize(a);
        // Destroying the array happens with the clock stopped, so only filling it and adding the
        // keys are measured.
        st.PauseTiming();
        MDADestroy(a);
        st.ResumeTiming();
    }
}

void BM_Build_Vector(benchmark::State& st)
{
    const Data& d = data();
    for (auto _ : st) {
        // Copying the rows is timed on purpose: it stands against filling the records in
        // BM_Build_Mdx.
        std::vector<Row> rows(d.rows);
        Sorted s = sortRows(rows);
        benchmark::DoNotOptimize(s);
        st.PauseTiming();
        // The containers are emptied while the clock is stopped. Their destructors run at the end
        // of the loop body, after timing resumes, and then have almost nothing left to free.
        rows = {};
        s = {};
        st.ResumeTiming();
    }
}

void BM_Build_Multimap(benchmark::State& st)
{
    const Data& d = data();
    for (auto _ : st) {
        std::vector<Row> rows(d.rows);
        Maps m = mapRows(rows);
        benchmark::DoNotOptimize(m);
        st.PauseTiming();
        rows = {};
        m = {};
        st.ResumeTiming();
    }
}

void BM_Seek_Mdx(benchmark::State& st)
{
    Data& d = data();
    int64_t found = 0;
    for (auto _ : st)
        for (const Probe& p : d.probes) {
            // Starting from -1 makes a seek that leaves pos untouched count as a miss.
            int pos = -1;
            benchmark::DoNotOptimize(MDARecSeekV(d.arr, 1, p.v, &pos));
            found += pos >= 0;
        }
    // With 5 iterations the count must be exactly 5,000,000. On a miss the run is marked as
    // failed, Collector leaves it out, and the summary shows a dash in place of a time.
    if (found != int64_t(st.iterations()) * kSeeks)
        st.SkipWithError("a seek missed");
    st.SetItemsProcessed(st.iterations() * kSeeks);
}

void BM_Seek_Vector(benchmark::State& st)
{
    Data& d = data();
    // Sorted once, before the timing loop starts, so only the searches are measured.
    static const Sorted s = sortRows(d.rows);
    int64_t found = 0;
    for (auto _ : st)
        for (const TKey& k : d.probeKeys) {
            auto it = std::lower_bound(s.byTablePos.begin(), s.byTablePos.end(), k,
                                       [](const auto& e, const TKey& want) { return e.first < want; });
            // lower_bound returns the first entry not less than k, which for an absent key would
            // be its successor or the end. Both must be ruled out before it counts as found.
            found += it != s.byTablePos.end() && it->first == k;
            benchmark::DoNotOptimize(it);
        }
    if (found != int64_t(st.iterations()) * kSeeks)
        st.SkipWithError("a seek missed");
    st.SetItemsProcessed(st.iterations() * kSeeks);
}

void BM_Seek_Multimap(benchmark::State& st)
{
    Data& d = data();
    static const Maps m = mapRows(d.rows);
    int64_t found = 0;
    for (auto _ : st)
        for (const TKey& k : d.probeKeys) {
            auto it = m.byTablePos.find(k);
            found += it != m.byTablePos.end();
            benchmark::DoNotOptimize(it);
        }
    if (found != int64_t(st.iterations()) * kSeeks)
        st.SkipWithError("a seek missed");
    st.SetItemsProcessed(st.iterations() * kSeeks);
}

void BM_Walk_Mdx(benchmark::State& st)
{
    Data& d = data();
    const MDRField* pos = MDAFldByName(d.arr, "pos");
    for (auto _ : st) {
        int64_t sum = 0;
        const int n = MDARecCount(d.arr, 1);
        // Visits the records by their position in key 1 and reads pos from each. Summing the
        // values makes the loop depend on the field reads, so they cannot be dropped.
        for (int i = 0; i < n; ++i) {
            MDRVar v;
            MDRGetVal(pos, MDARec(d.arr, 1, i), &v);
            sum += v.v.i;
        }
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kRecords);
}

void BM_Walk_Vector(benchmark::State& st)
{
    Data& d = data();
    static const Sorted s = sortRows(d.rows);
    for (auto _ : st) {
        int64_t sum = 0;
        // The index is read in sequence, but the rows it points to lie in random order in memory,
        // so this includes the cost of following an index to its record.
        for (const auto& e : s.byTablePos)
            sum += d.rows[e.second].pos;
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kRecords);
}

void BM_Walk_Multimap(benchmark::State& st)
{
    Data& d = data();
    static const Maps m = mapRows(d.rows);
    for (auto _ : st) {
        int64_t sum = 0;
        for (const auto& e : m.byTablePos)
            sum += d.rows[e.second].pos;
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(st.iterations() * kRecords);
}

void BM_Pack_Mdx(benchmark::State& st)
{
    Data& d = data();
    std::vector<char> buf(d.packed.size());
    for (auto _ : st) {
        // The size query is inside the timing, so one iteration covers both calls a user of the
        // library makes to pack an array. buf is allocated once, before the loop.
        const int32_t n = MDXArrayPack(d.arr, nullptr, 0);
        benchmark::DoNotOptimize(MDXArrayPack(d.arr, buf.data(), n));
    }
    st.SetBytesProcessed(st.iterations() * int64_t(buf.size()));
}

void BM_Pack_Vector(benchmark::State& st)
{
    Data& d = data();
    std::vector<char> buf;
    buf.reserve(d.packed.size() * 2);
    for (auto _ : st) {
        serialize(d.rows, buf);
        benchmark::DoNotOptimize(buf.data());
    }
}

void BM_Unpack_Mdx(benchmark::State& st)
{
    Data& d = data();
    // The same array receives the unpacked data in every iteration.
    MDArray* a = nullptr;
    MDACreate(&a, 0);
    for (auto _ : st)
        if (MDXArrayUnPackN(a, d.packed.data(), int32_t(d.packed.size()), 1) != 0)
            st.SkipWithError("unpack failed");
    // Checks the count after the last iteration. It holds only if an unpack replaces the earlier
    // contents: ten appended copies would give 1,000,000 records.
    if (MDARecCount(a, 2) != kRecords)
        st.SkipWithError("records lost");
    MDADestroy(a);
}

void BM_Unpack_Vector(benchmark::State& st)
{
    Data& d = data();
    std::vector<char> buf;
    serialize(d.rows, buf);
    for (auto _ : st) {
        std::vector<Row> rows = parse(buf);
        // Sorting is part of the measured work because the array's counterpart also has its three
        // keys after unpacking.
        Sorted s = sortRows(rows);
        benchmark::DoNotOptimize(s);
        st.PauseTiming();
        rows = {};
        s = {};
        st.ResumeTiming();
    }
}

// Keeps every run's time per iteration for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    // Stores the times under the plain function name, such as "BM_Seek_Mdx", which summary looks
    // up later. Failed runs and aggregates are left out, and a repeated run overwrites the earlier
    // one. The base class still prints its usual table.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                ns[r.run_name.function_name] = r.GetAdjustedRealTime() * 1e9 /
                    benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

// Prints one row per operation, with times per operation and the ratios of mdx to the baselines; a
// ratio below 1 means mdx was faster. Lookup is by name, "BM_" + name + "_" + variant, so renaming
// a benchmark function empties its cell.
void summary(const Collector& c)
{
    struct Line {
        const char* op;
        const char* name;
        double perIteration; // operations per iteration, for time per operation
    };
    const Line lines[] = {{"build 100k records + 3 keys", "Build", 1},
                          {"seek on (TablesKey;pos), per seek", "Seek", kSeeks},
                          {"walk key 1, per record", "Walk", kRecords},
                          {"pack 100k records", "Pack", 1},
                          {"unpack 100k records + 3 keys", "Unpack", 1}};
    // A missing result is -1. It stays negative after the division by perIteration, so cell and
    // the ratio checks below still recognise it. Pack and Unpack have no multimap variant and take
    // this path.
    auto get = [&](const std::string& n) {
        auto it = c.ns.find(n);
        return it == c.ns.end() ? -1.0 : it->second;
    };
    std::printf("\n%-36s %14s %14s %14s %10s %10s\n", "operation", "mdx ns", "vector ns", "multimap ns",
                "mdx/vec", "mdx/map");
    for (const Line& l : lines) {
        const std::string base = std::string("BM_") + l.name + "_";
        const double m = get(base + "Mdx") / l.perIteration;
        const double v = get(base + "Vector") / l.perIteration;
        const double mm = get(base + "Multimap") / l.perIteration;
        // One printf below uses three results at once, so each call takes the next of four static
        // buffers. A result is overwritten by the fourth call after it.
        auto cell = [](double x) {
            static char buf[4][32];
            static int i = 0;
            char* b = buf[i++ % 4];
            if (x < 0)
                std::snprintf(b, 32, "%14s", "-");
            else
                std::snprintf(b, 32, "%14.1f", x);
            return b;
        };
        char r1[16] = "-", r2[16] = "-";
        if (m > 0 && v > 0)
            std::snprintf(r1, sizeof r1, "%.2f", m / v);
        if (m > 0 && mm > 0)
            std::snprintf(r2, sizeof r2, "%.2f", m / mm);
        std::printf("%-36s %s %s %s %10s %10s\n", l.op, cell(m), cell(v), cell(mm), r1, r2);
    }
}

} // namespace

// Builds, seeks and unpacks run a fixed number of iterations; for walks and packs the library
// picks the count. The units may differ freely, because Collector converts them to nanoseconds.
BENCHMARK(BM_Build_Mdx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Build_Vector)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Build_Multimap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Seek_Mdx)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Seek_Vector)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Seek_Multimap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Walk_Mdx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk_Vector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walk_Multimap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pack_Mdx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_Vector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack_Mdx)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Unpack_Vector)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    data(); // the shared table is built before any timing
    Collector c;
    // Passing the collector replaces the default console reporter. Benchmarks excluded by a
    // command-line filter leave no entry in it and appear as dashes in the summary.
    benchmark::RunSpecifiedBenchmarks(&c);
    summary(c);
    benchmark::Shutdown();
    return 0;
}
