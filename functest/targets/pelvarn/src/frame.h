// What the I2C and SPI families share: the interface registry with its lookup-and-lock and release
// steps, error records and messages, pin binding with the single-TAP optimisation, named
// parameters, and the multi-scan step plan.
#pragma once

#include <pelvarn/runtime.h>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelvarn {

constexpr const char *kPrefix = "VEXA Serial Protocol Extensions: ";

struct InterfaceError {
    int32_t code = 0;
    std::string text;
};

// One pin's planned levels over a run of consecutive steps (0 low, 1 high, 2 released).
struct PinRun {
    uint32_t first;
    uint32_t count;
    int level;
};

struct StepPlan {
    uint32_t stepCount = 0;
    std::vector<std::vector<PinRun>> runs;       // per pin, in the family's pin order
    std::vector<std::vector<uint32_t>> samples;  // per kind of sample, step indices in order
};

struct InterfaceBase {
    virtual ~InterfaceBase() = default;
    int32_t inUse = 0;
    std::string name;
    int32_t savedIaMode = 0, savedFastMode = 0;
    int32_t singleTapChanged = 0, wantedSingleTapMode = 0, wantedTap = 0, savedSingleTapMode = 0,
            savedSingleTapTap = 0;
    std::map<std::string, uint32_t> parameters;
    InterfaceError error;
    StepPlan plan;
    // The TAPs of the interface's pins, whose chains a transfer checks before it reports success.
    std::vector<int> chainTaps;
    // Told when the scans that the release flushes fail: the pins may stand anywhere.
    virtual void pinsLost() {}
};

bool isBlankName(const char *text);
// Expands a printf format into a message of at most 2047 characters (longer ones end in "...");
// a null or blank format takes the run time's last error text.
std::string buildMessage(const char *format, va_list args);
// The run time's text for a failed run-time call, kept in the record / handed back at once.
void keepRuntimeError(InterfaceError *error, int code);
void reportRuntimeError(int code);
// Hands the message to the run time at once (no record to keep it in).
void reportError(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Keeps the message in the record until release; 2 when there is no record, else 0.
int setInterfaceError(InterfaceError *error, int code, const char *format, ...) __attribute__((format(printf, 3, 4)));

// The texts in which the families differ.
struct FamilyTexts {
    const char *kind;         // "I2C" / "SPI"
    const char *illegalName;  // blank interface name
    const char *notFound;     // "%s": the name
    const char *inUse;        // "%s": the name
};

class RegistryBase {
public:
    explicit RegistryBase(FamilyTexts texts) : texts_(texts) {}
    const FamilyTexts &texts() const { return texts_; }
    std::mutex &mutex() { return mutex_; }

    // Finds the record, marks it in use and sets fast and IA mode for the export; null after a
    // reported failure.
    InterfaceBase *lock(const char *name);
    // Puts the run-time modes back and unlocks. With sync, first flushes the scans still pending
    // (vexa_FastModeSync): its failure is the export's failure (kept in the record unless an
    // earlier one is) and its code is returned, else 0.
    int release(InterfaceBase *record, bool sync);
    // Puts the run-time modes back, unregisters and frees the record.
    void remove(InterfaceBase *record);
    // Registers a new record (in use); false when the name is taken.
    bool insert(std::unique_ptr<InterfaceBase> record);
    // The same two steps for a caller that holds mutex() already.
    bool containsLocked(const std::string &name) const { return map_.count(name) != 0; }
    void insertLocked(std::unique_ptr<InterfaceBase> record);

    int setParam(const char *name, const char *paramName, uint32_t value);
    int getParam(const char *name, const char *paramName, uint32_t *value);

private:
    FamilyTexts texts_;
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<InterfaceBase>> map_;
};

// Switches the run time's single-TAP mode to what the record's pins want (immediate modes only).
int applySingleTap(InterfaceBase &record, int optimizeMode);
// The system variable a pin name stands for; a failure is reported and its code returned.
int pinVariable(const char *pin, std::string &variable);
// The TAP of a system variable ("[board.]device.pin"); failures are kept in `error`.
int pinTap(InterfaceError &error, const std::string &variable, int &tap);

// A lost TDO reads as all ones (or all zeros): data that looks like a bus answer. A transfer that
// went through checks the chain of each of its TAPs afterwards, where a capture can tell (the
// TAP's instruction shifted in again, whose capture shows every device's instruction capture),
// and fails with the run time's scan-chain error. A TAP whose chain cannot be checked so is skipped.
constexpr int kChainNotCheckable = 5031;
void addChainTap(InterfaceBase &record, int tap);
int checkChains(InterfaceBase &record);

// Step plan recording: one pin's action in the step being recorded (-1 no change, else the level).
void recordPin(StepPlan &plan, size_t pin, int level);
void clearSteps(StepPlan &plan, size_t pins, size_t sampleKinds);
// Plans and runs the recorded steps as one multi-scan over the pins (names in plan order).
int runPlan(InterfaceBase &record, const std::vector<const char *> &pins);
// The level that `pin` had in the scan of `step`; failures are kept in the record.
int sampleStep(InterfaceBase &record, const char *pin, uint32_t step, int &level);

} // namespace pelvarn
