// Reader of the IEEE 1532 attributes (ISC_*) of a description; the notation is in the README.
#pragma once

#include <bevrik/bsdl.h>

#include <string>
#include <utility>
#include <vector>

namespace bevrik {

// The string value of one ISC attribute with the file line of each of its parts.
struct IscSource {
    std::string name; // upper case
    std::string text;
    std::vector<std::pair<size_t, int>> starts; // (offset, line), offsets ascending
    int line = 0;                               // line of the attribute statement
    int lineAt(size_t pos) const;
};

// Reads the attributes into d.isc; problems go to d.messages with their lines.
void readIscAttributes(Device &d, const std::vector<IscSource> &attributes);

} // namespace bevrik
