/*
 * Turns the words of one debug line into a model, with the options starting at the fourth word;
 * the caller must pass at least three words. The return value only says whether the model name
 * belongs here, so a bad option still returns true, with made left null and error set.
 */
#include "interfacemodules.h"

#include "boardline.h"

#include "bdm.h"
#include "devport.h"


namespace boardsim::debug {

bool makeInterfaceModuleLogic(const std::vector<std::string> &w, Processor &core, const Device &device,
                              std::unique_ptr<DebugLogic> &made, std::string &error)
{
    const std::string &model = w[2];
    // Emptied first, so that no early return can leave a former model behind.
    made.reset();
    if (model != "devport" && model != "bdm")
        return false;
    if (model == "devport") {
        // Options and knobs are gathered in locals because the model is built only once the device
        // and processor have passed the checks below.
        DevPort::Options options;
        DevPort::Knobs knobs;
        for (size_t i = 3; i < w.size(); ++i) {
            uint64_t n = 0;
            if (w[i] == "mpc8xx") {
                options.mpc8xx = true;
            } else if (w[i] == "nocpu") {
                knobs.noCpu = true;
            } else if (w[i] == "notready") {
                knobs.notReady = true;
            } else if ((w[i] == "immr" || w[i] == "sypcr") && i + 1 < w.size() && parseNumber(w[i + 1], 0xFFFFFFFFu, n)) {
                (w[i] == "immr" ? options.immr : options.sypcr) = static_cast<uint32_t>(n);
                // Skips the value just parsed, which would otherwise be refused as an unknown
                // option.
                ++i;
            } else {
                error = "bad devport option '" + w[i] + "' (mpc8xx, immr V, sypcr V, nocpu, notready)";
                return true;
            }
        }
        if (device.irLength() != 8) {
            error = "the devport model needs a device with an 8-bit instruction register";
            return true;
        }
        if (core.registerCount() < 32) {
            error = "the devport model needs a processor with 32 registers";
            return true;
        }
        auto m = std::make_unique<DevPort>(core, options);
        m->knobs() = knobs;
        made = std::move(m);
        return true;
    }
    auto m = std::make_unique<BdmModule>(core);
    for (size_t i = 3; i < w.size(); ++i) {
        uint64_t n = 0;
        if (w[i] == "nohalt") {
            m->knobs().noHalt = true;
        } else if (w[i] == "badanswers" && i + 1 < w.size() && parseNumber(w[i + 1], 1000000, n)) {
            m->knobs().badAnswers = static_cast<unsigned>(n);
            ++i;
        } else {
            // A badanswers without a number, or with one parseNumber refuses, ends up here too.
            error = "bad bdm option '" + w[i] + "' (nohalt, badanswers N)";
            return true;
        }
    }
    // The 8 is the instruction register length this model needs.
    return adoptModel(std::move(m), "bdm", device, 8, made, error);
}

} // namespace boardsim::debug
