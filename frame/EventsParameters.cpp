/*
 * Builds the table that gives each event code its ordered list of parameter names.
 * buildEventsParameters walks kEventKeys and asks namesOf for each code; namesOf answers a few
 * ranges itself and hands the others to serverEventNames or signalEventNames. Both of these end in
 * a default list, so a code without a branch of its own still gets names. Lists that begin alike
 * are put together from signalNames by joined.
 */
#include "EventsParameters.h"

#include <utility>

ParametersForKey::ParametersForKey(unsigned k, std::vector<std::string> p) : key(k), params(std::move(p)) {}

namespace {

using Names = std::vector<std::string>;

Names joined(Names head, const Names& tail)
{
    // The head came in by value, so the shared list of signalNames is copied and stays as it was.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The ten names of a signal of a remote terminal.
const Names& signalNames()
{
    // Made at the first call, so it is ready even when the catalogue is built during the library's
    // static initialisation.
    static const Names names{"signalNum", "signalName", "signalVal", "signalFlg", "rtuId",
                             "rtuName", "equipmentName", "equipmentPath", "objectName", "objectPath"};
    return names;
}

Names noDublNames() { return joined(signalNames(), {"signalValNoDubl", "signalFlgNoDubl", "userName"}); }

// Both ends belong to the range: 101 and 104 each match in(key, 101, 104).
bool in(unsigned key, unsigned first, unsigned last) { return key >= first && key <= last; }

Names signalEventNames(unsigned key)
{
    // limVal stands between signalFlg and rtuId, so this list is written out; joined can only
    // append after the common ten.
    if (in(key, 101, 104))
        return {"signalNum", "signalName", "signalVal", "signalFlg", "limVal", "rtuId", "rtuName",
                "equipmentName", "equipmentPath", "objectName", "objectPath"};
    if (key == 108 || key == 109)
        return joined(signalNames(),
                      {"dupSignalNum", "dupSignalName", "signalValNoDubl", "signalFlgNoDubl", "digrDubl"});
    if (key == 112 || key == 113 || key == 205 || key == 206)
        return joined(signalNames(), {"userName"});
    if (key == 211 || key == 212 || key == 702 || key == 703)
        return noDublNames();
    if (key == 701) {
        Names names = noDublNames();
        // Index 2 is signalVal, so this line depends on the order in signalNames. The list is a
        // copy: 702 and 703 keep the name without the blank.
        names[2] = " signalVal"; // the server's name, leading blank included
        return names;
    }
    if (key == 710 || key == 711)
        return joined(signalNames(),
                      {"dupSignalNum", "dupSignalName", "signalValNoDubl", "signalFlgNoDubl", "userName"});
    if (in(key, 801, 820))
        return {"signalNum", "signalName", "signalVal", "signalFlg", "limVal", "equipmentName",
                "equipmentPath", "objectName", "objectPath"};
    if (in(key, 901, 904))
        return {"signalNum", "signalName", "signalVal", "rtuId", "rtuName", "equipmentName",
                "equipmentPath", "objectName", "objectPath", "userName"};
    return signalNames(); // 105, 116-119, 125, 126, 201, 202, 207-210, 215-222, 501
}

Names serverEventNames(unsigned key)
{
    if (in(key, 601, 603))
        return {"uuid", "userId", "username", "tableName", "serverAddr", "serverName"};
    // Tested ahead of the default below, which would add tableName to these codes.
    if (key == 609 || in(key, 1103, 1110))
        return {"userId", "username", "serverAddr", "serverName"};
    if (in(key, 625, 627))
        return {"userId", "username", "schName", "serverAddr", "serverName"};
    if (key == 631)
        return {"userId", "username", "uuid", "serverAddr", "serverName"};
    if (key == 641)
        return {"userId", "username", "text", "serverAddr", "serverName"};
    if (key == 1101 || key == 1102)
        return {"serverAddr", "serverName"};
    if (key == 1201)
        return {"serverAddr", "serverName", "text"};
    if (key == 1202)
        return {"userId", "username", "serverAddr", "serverName", "text"};
    // The same five names as in the default list, but with tableName last.
    if (key == 1301 || key == 1302)
        return {"userId", "username", "serverAddr", "serverName", "tableName"};
    return {"userId", "username", "tableName", "serverAddr", "serverName"}; // 604-608, 610-612, 621, 622
}

Names namesOf(unsigned key)
{
    if (in(key, 301, 306))
        return {"rtuId", "rtuName"};
    // These ranges are wider than the codes in use: a new code such as 650 would get the default
    // server list, while 701 to 711 fall through to the signal events.
    if (in(key, 601, 699) || in(key, 1101, 1399))
        return serverEventNames(key);
    if (in(key, 4001, 4017))
        return {"equipmentName", "equipmentPath", "objectName", "objectPath", "userName", "tneId", "tneName"};
    if (key == 4101)
        return {"tneId", "tneName"};
    if (key == 5101 || key == 5102)
        return {"equipmentName", "equipmentPath", "objectName", "objectPath", "userName", "noteName"};
    return signalEventNames(key);
}

// The event codes in the server's order.
const unsigned kEventKeys[] = {
    101,  102,  103,  104,  105,  108,  109,  703,  112,  113,  116,  117,  118,  119,  125,
    126,  201,  202,  205,  206,  207,  208,  209,  210,  211,  212,  215,  216,  217,  218,
    219,  220,  221,  222,  301,  302,  303,  304,  306,  501,  601,  602,  603,  604,  605,
    606,  607,  608,  609,  610,  611,  612,  621,  622,  625,  626,  627,  631,  641,  701,
    702,  703,  710,  711,  801,  802,  803,  804,  805,  806,  807,  808,  809,  810,  811,
    812,  813,  814,  815,  816,  817,  818,  819,  820,  901,  902,  903,  904,  1101, 1102,
    1103, 1104, 1105, 1107, 1108, 1110, 1201, 1202, 1301, 1302, 4001, 4002, 4003, 4004, 4005,
    4006, 4007, 4011, 4012, 4013, 4014, 4015, 4016, 4017, 4101, 5101, 5102};
// A code added or dropped without changing this number stops the build. The count includes both
// entries of 703.
static_assert(sizeof kEventKeys / sizeof kEventKeys[0] == 117, "117 event records");

} // namespace

std::vector<ParametersForKey> buildEventsParameters()
{
    std::vector<ParametersForKey> records;
    records.reserve(sizeof kEventKeys / sizeof kEventKeys[0]);
    // Repeated codes are not merged: 703 gives two records with equal names, each at its own place
    // in the order.
    for (unsigned key : kEventKeys)
        records.emplace_back(key, namesOf(key));
    return records;
}

ParametersForKey buildBlanksParameters() { return ParametersForKey(0, {"text", "list", "equipmentName"}); }
