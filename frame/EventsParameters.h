// Catalogue of the server's event codes: the names of the parameters that an
// event of each kind carries. Built when the library is loaded, before any
// module exists, and never changed afterwards.
#pragma once

#include <string>
#include <vector>

struct ParametersForKey {
    ParametersForKey(unsigned key, std::vector<std::string> params);

    unsigned key;
    std::vector<std::string> params;
};

// 117 records in the server's order (703 stands twice).
extern std::vector<ParametersForKey> gEventsParameters;
// Key 0: the parameters of a blank.
extern ParametersForKey gBlanksParameters;

// The records of gEventsParameters, as the load step fills it.
std::vector<ParametersForKey> buildEventsParameters();
// The record of gBlanksParameters.
ParametersForKey buildBlanksParameters();
