// A scripted double of the compiler's seam (quorvel/seam.h) for the driver's tests: every entry point
// records its call and returns the result the test scripted for it, after an optional action.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel::scripted {

struct SeamScript {
    std::map<std::string, int> results;                  // entry point name -> result (default 0)
    std::map<std::string, std::function<void()>> actions; // run before the result is returned
    std::vector<std::string> calls;                       // entry points in call order
    bool identity = false;                                // cnn_is_identity()
    std::string cnnName;                                  // name given to cnn_read_file
    std::string cnnText;                                  // its content when it existed
    bool cnnExisted = false;
};

SeamScript& seam();

} // namespace quorvel::scripted
