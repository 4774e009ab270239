/*
 * Picks a model by the third word of the line, sets its knobs from the words after it and passes
 * it to adoptModel with the instruction register length it needs. The caller must supply at least
 * three words. True means the name was recognised, not that a model was made: on a bad option made
 * stays null and error holds the reason.
 */
#include "microcontrollers.h"

#include "boardline.h"

#include "c28x.h"
#include "once.h"
#include "rh850.h"

#include <cstdlib>

namespace boardsim::debug {

bool makeMicrocontrollerLogic(const std::vector<std::string> &w, Processor &core, const Device &device,
                              std::unique_ptr<DebugLogic> &made, std::string &error)
{
    const std::string &model = w[2];
    made.reset();
    if (model == "c28x") {
        auto m = std::make_unique<C28x>(core);
        for (size_t i = 3; i < w.size(); ++i) {
            uint64_t n = 0;
            // The word is tried before the number, and both forms need a following word; a bare
            // badstatus falls through to the error.
            if (w[i] == "badstatus" && i + 1 < w.size() && w[i + 1] == "always") {
                m->knobs().alwaysBad = true;
                ++i;
            } else if (w[i] == "badstatus" && i + 1 < w.size() && parseNumber(w[i + 1], 1000000, n)) {
                m->knobs().badAttempts = static_cast<unsigned>(n);
                ++i;
            } else {
                error = "bad c28x option '" + w[i] + "' (badstatus N|always)";
                return true;
            }
        }
        return adoptModel(std::move(m), "c28x", device, 38, made, error);
    }
    if (model == "rh850") {
        auto m = std::make_unique<Rh850>(core, device.idcode());
        for (size_t i = 3; i < w.size(); ++i) {
            uint64_t n = 0;
            if (w[i] == "id" && i + 1 < w.size() && w[i + 1].size() == 32 &&
                w[i + 1].find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                // Eight digits make one word, the leftmost going to idCode[0]; digits 8 to 15 of
                // the string land in idCode[1]. The check above has already ensured 32 hex digits,
                // so strtoul meets no sign, blank or short group.
                for (unsigned k = 0; k < 4; ++k)
                    m->knobs().idCode[k] = static_cast<uint32_t>(std::strtoul(w[i + 1].substr(8 * k, 8).c_str(), nullptr, 16));
                ++i;
            } else if (w[i] == "mauver" && i + 1 < w.size() && parseNumber(w[i + 1], 0xFFFFFFFFu, n)) {
                m->knobs().mauVersion = static_cast<uint32_t>(n);
                ++i;
            } else if (w[i] == "d1x") {
                m->knobs().d1x = true;
            } else {
                // Also reached when id has the wrong length or a digit that is not hex.
                error = "bad rh850 option '" + w[i] + "' (id HEX32, mauver V, d1x)";
                return true;
            }
        }
        return adoptModel(std::move(m), "rh850", device, 8, made, error);
    }
    if (model == "once") {
        auto m = std::make_unique<Once>(core);
        for (size_t i = 3; i < w.size(); ++i) {
            if (w[i] == "nodebugmode") {
                m->knobs().noDebugMode = true;
            } else {
                error = "bad once option '" + w[i] + "' (nodebugmode)";
                return true;
            }
        }
        return adoptModel(std::move(m), "once", device, 5, made, error);
    }
    // An unknown name leaves error untouched, so the caller can try other models.
    return false;
}

} // namespace boardsim::debug
