/*
 * Parses the numbers of board-file lines and hands a finished debug model over only if the
 * device's instruction register has the length the model needs.
 */
#include "boardline.h"

#include <cerrno>
#include <cstdlib>

namespace boardsim {

bool parseNumber(const std::string &w, uint64_t max, uint64_t &out)
{
    if (w.empty())
        return false;
    char *end = nullptr;
    const int base = (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) ? 16 : 10;
    errno = 0;
    const unsigned long long v = std::strtoull(w.c_str(), &end, base);
    // strtoull accepts a minus sign and wraps the value, so the sign is tested apart; errno
    // catches a number beyond 64 bits. On failure out keeps its old value.
    if (errno != 0 || *end != '\0' || v > max || w[0] == '-')
        return false;
    out = v;
    return true;
}

namespace debug {

bool adoptModel(std::unique_ptr<DebugLogic> model, const char *name, const Device &device, int irBits,
                std::unique_ptr<DebugLogic> &made, std::string &error)
{
    if (device.irLength() == irBits) {
        made = std::move(model);
        return true;
    }
    // "an 8-bit", "a 38-bit": the article follows the spoken number.
    const bool vowel = irBits == 8 || irBits == 11 || irBits == 18 || (irBits >= 80 && irBits < 90);
    error = std::string("the ") + name + " model needs a device with " + (vowel ? "an " : "a ") +
            std::to_string(irBits) + "-bit instruction register";
    return true;
}

} // namespace debug
} // namespace boardsim
