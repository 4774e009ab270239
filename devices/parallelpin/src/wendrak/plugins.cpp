// Tester plug-ins: loading one for a run, releasing it, and the information exports over every
// plug-in beside the module.
#include "wendrakinternal.h"

#include <qvplatform/library.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace wendrak {
namespace {

// Binds tester plug-ins to the module in two ways. For a run, loadPlugin opens one shared library,
// lets its init function fill the run's block with function pointers, checks them and leaves the
// library open until releasePlugin calls ExitPlugin and unloads it. The information exports need
// no run: they open the plug-in files one after another, copy the answers and close each library
// again. What they hand out is recorded in a locked list, and the Free exports release only
// pointers still found there.
Run &runOf(QvPrPnBlock *block)
{
    // If another member were put before the block, this cast would yield a wrong address and both
    // services below would work on it.
    return *reinterpret_cast<Run *>(block); // the block is the run's first member
}

// The plug-in calls this through the block's message pointer. The text goes out as an error of
// level 1, so it can become the last error when none is kept yet. A null block or format answers
// 2.
int32_t messageService(QvPrPnBlock *block, const char *format, ...)
{
    if (!block || !format)
        return 2;
    va_list args;
    va_start(args, format);
    reportErrorV(&runOf(block), 1, format, args);
    va_end(args);
    return 0;
}

// Only the block is checked here, since the run is reached through it; a null pin is left to
// recordFailure, whose answer goes back to the plug-in unchanged.
int32_t failureService(QvPrPnBlock *block, const char *pin, const char *second)
{
    if (!block)
        return 2;
    return recordFailure(runOf(block), pin, second);
}

// At least two digits: 7 gives "QvPrPn07", 123 gives "QvPrPn123". The largest 32-bit number has
// ten digits, so 17 bytes with the terminator fit the buffer.
std::string pluginName(uint32_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "QvPrPn%02u", number);
    return qvp::libraryFileName(name);
}

// Plug-in files beside the module: "libQvPrPn", decimal digits, ".so", letters in any case;
// folders are skipped. False when the folder cannot be read.
bool pluginFiles(std::vector<std::string> &files)
{
    // The folder ends in "/" or is empty. It can therefore be put straight before a file name, and
    // an empty one goes with "." here and with bare relative names below.
    const std::string folder = moduleFolder();
    DIR *dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        const size_t length = std::strlen(name);
        // 13 is 9 for the prefix, at least one digit and 3 for ".so". The length test must come
        // first: it keeps name + length - 3 from pointing before the name.
        if (length < 13 || strncasecmp(name, "libQvPrPn", 9) != 0 || strcasecmp(name + length - 3, ".so") != 0)
            continue;
        bool digits = true;
        // For "libQvPrPn07.so", 14 characters long, this checks positions 9 and 10. The cast is
        // needed because isdigit is undefined for negative char values.
        for (size_t i = 9; i < length - 3; ++i)
            digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
        struct stat st {};
        const std::string path = folder + name;
        if (!digits || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        files.push_back(path);
    }
    closedir(dir);
    // readdir promises no order. Sorting fixes the order of the names handed out and which plug-in
    // wins when two know the same controller. It goes by characters, so "10" comes before "2" but
    // after "02".
    std::sort(files.begin(), files.end());
    return true;
}

char *copyText(const char *text)
{
    return text ? strdup(text) : nullptr;
}

// Counterpart of copyInfo: the texts, the values and the record are separate heap blocks. Null
// members need no test, as free ignores them.
void freeInfo(ParPinTesterInfo *info)
{
    if (!info)
        return;
    for (char *text : {info->text1, info->text2, info->text3, info->text4, info->text5, info->text6})
        std::free(text);
    std::free(info->values);
    std::free(info);
}

// Deep copy. The assignment takes over the plain fields, then the pointers are replaced one by
// one, because the source may live in a plug-in that is unloaded right afterwards.
ParPinTesterInfo *copyInfo(const ParPinTesterInfo &from)
{
    auto *info = static_cast<ParPinTesterInfo *>(std::calloc(1, sizeof(ParPinTesterInfo)));
    if (!info)
        return nullptr;
    *info = from;
    info->text1 = copyText(from.text1);
    info->text2 = copyText(from.text2);
    info->text3 = copyText(from.text3);
    info->text4 = copyText(from.text4);
    info->text5 = copyText(from.text5);
    info->text6 = copyText(from.text6);
    // Clears the source's pointer brought over by the assignment; with a count of 0 it would
    // otherwise stay and freeInfo would free memory that is not ours.
    info->values = nullptr;
    if (from.valueCount && from.values) {
        info->values = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * from.valueCount));
        if (info->values)
            std::memcpy(info->values, from.values, sizeof(uint32_t) * from.valueCount);
    }
    return info;
}

// Holds the outer arrays from GetControllerNames. Being a function-local static, the list is built
// at first use, whichever export comes first.
RecordList<char *> &nameLists()
{
    static RecordList<char *> lists;
    return lists;
}

RecordList<ParPinTesterInfo> &infoList()
{
    static RecordList<ParPinTesterInfo> list;
    return list;
}

} // namespace

RecordList<DpcInfo> &dpcInfoList()
{
    static RecordList<DpcInfo> list;
    return list;
}

// On success the library stays open in the run. Each failure after dlopen closes it and sets
// run.library to null, which makes a later releasePlugin do nothing.
int32_t loadPlugin(Run &run, uint32_t testerNumber)
{
    QvPrPnBlock &b = run.block;
    const std::string path = run.folder + pluginName(testerNumber);
    std::snprintf(b.fileName, sizeof b.fileName, "%s", path.c_str());
    // Points into b.fileName itself, so it holds only as long as that buffer is unchanged:
    // "/a/b.so" gives "b.so".
    const char *slash = std::strrchr(b.fileName, '/');
    b.fileNamePart = slash ? slash + 1 : b.fileName;
    b.testerNumber = testerNumber;
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a run; RTLD_LOCAL
    // keeps the plug-in's symbols, named alike in each plug-in, out of other libraries' lookups.
    run.library = dlopen(b.fileName, RTLD_NOW | RTLD_LOCAL);
    if (!run.library) {
        reportError(&run, 1, " Error #LP01 : Loading parallel pin plugin '%s' failed", b.fileName);
        return 2;
    }
    run.init = reinterpret_cast<QvPrPn_InitPluginFn>(dlsym(run.library, "QvPrPn_InitPlugin"));
    if (!run.init) {
        reportError(&run, 1,
                    " Error #LP02 : retrieving function 'QvPrPn_InitPlugin' of parallel pin plugin '%s' failed",
                    b.fileName);
        dlclose(run.library);
        run.library = nullptr;
        return 2;
    }
    // Version, options and both services must be in the block before init is called, as the
    // plug-in may use them during its initialisation.
    b.interfaceVersion = QvPrPn_InterfaceVersion;
    b.options = (run.becFlags & BecFlag_PluginOption1 ? QvPrPnOption_Option1 : 0)
                | (run.becFlags & BecFlag_NoReset ? QvPrPnOption_NoReset : 0)
                | (run.becFlags & BecFlag_LeaveOn ? QvPrPnOption_LeaveOn : 0);
    b.dpcStep = NoStep;
    b.dpcLine = 0;
    b.pluginValue = 0;
    b.message = &messageService;
    b.failure = &failureService;
    // 0 is success and 1 is reported as LP04; another answer also unloads the plug-in and gives 2,
    // but adds no message here. ExitPlugin is not called for a plug-in that refused to initialise.
    const int32_t initialised = run.init(&b, &b.reserved10);
    if (initialised != 0) {
        if (initialised == 1)
            reportError(&run, 1, " Error #LP04 : initializing parallel pin plugin '%s' failed", b.fileName);
        dlclose(run.library);
        run.library = nullptr;
        return 2;
    }
    bool ok = true;
    // Catches a file whose number in the name differs from the type the plug-in reports. It only
    // marks the failure, since after a successful init ExitPlugin has to run before the unload.
    if (b.testerType != testerNumber) {
        reportError(&run, 1, " Error #LP05 : invalid tester type%u in parallel pin plugin '%s', expected type%u",
                    b.testerType, b.fileName, testerNumber);
        ok = false;
    }
    // The position in this table sets the error number, 6 + i: IH is LP06, SetProbePosition LP14,
    // ExitPlugin LP17. A new entry in the middle would renumber those after it.
    const struct {
        const void *function;
        const char *name;
    } functions[] = {{reinterpret_cast<const void *>(b.IH), "IH"},
                     {reinterpret_cast<const void *>(b.IL), "IL"},
                     {reinterpret_cast<const void *>(b.IZ), "IZ"},
                     {reinterpret_cast<const void *>(b.IStrobe), "IStrobe"},
                     {reinterpret_cast<const void *>(b.OH), "OH"},
                     {reinterpret_cast<const void *>(b.OL), "OL"},
                     {reinterpret_cast<const void *>(b.OX), "OX"},
                     {reinterpret_cast<const void *>(b.OStrobe), "OStrobe"},
                     {reinterpret_cast<const void *>(b.SetProbePosition), "SetProbePosition"},
                     {reinterpret_cast<const void *>(b.CheckDpcHeader), "CheckDpcHeader"},
                     {reinterpret_cast<const void *>(b.CheckBsxHeader), "CheckBsxHeader"},
                     {reinterpret_cast<const void *>(b.ExitPlugin), "ExitPlugin"}};
    // Stops at the first missing function and is skipped after a wrong tester type, so one load
    // reports one of these errors at most.
    for (size_t i = 0; ok && i < sizeof functions / sizeof functions[0]; ++i)
        if (!functions[i].function) {
            reportError(&run, 1, " Error #LP%02d : no address found for function '%s' in parallel pin plugin '%s'",
                        int(6 + i), functions[i].name, b.fileName);
            ok = false;
        }
    if (!ok) {
        // ExitPlugin may be the very function that is missing. The call has to precede dlclose,
        // which can remove its code from memory.
        if (b.ExitPlugin)
            b.ExitPlugin(&b);
        dlclose(run.library);
        run.library = nullptr;
        return 2;
    }
    b.pluginValue = b.value15;
    return 0;
}

// Unloads even when ExitPlugin fails and then answers 2; only answer 1 is also reported. With no
// library loaded it gives 0 at once.
int32_t releasePlugin(Run &run)
{
    if (!run.library)
        return 0;
    int32_t result = 0;
    const int32_t answer = run.block.ExitPlugin ? run.block.ExitPlugin(&run.block) : 0;
    if (answer == 1)
        reportError(&run, 1, " Error #UP01 : 'ExitPlugin' function of parallel pin plugin '%s' failed",
                    run.block.fileName);
    if (answer != 0)
        result = 2;
    dlclose(run.library);
    run.library = nullptr;
    return result;
}

} // namespace wendrak

using namespace wendrak;

// The output parameters are written only on success. The names are gathered as strings first,
// since the size of the array is known only after the last plug-in was asked.
extern "C" WENDRAK_API int32_t Wendrak5820_GetControllerNames(char ***ControllerNames, uint32_t *ControllerNamesCnt)
{
    resetLastError();
    if (!ControllerNames) {
        reportError(nullptr, 1, " Error #CN01 : invalid input parameter 'ControllerNames'");
        return 2;
    }
    if (!ControllerNamesCnt) {
        reportError(nullptr, 1, " Error #CN02 : invalid input parameter 'ControllerNamesCnt'");
        return 2;
    }
    std::vector<std::string> files;
    if (!pluginFiles(files) || files.empty()) {
        reportError(nullptr, 1, " Error #CN03 : searching for parallel pin plugins failed");
        return 2;
    }
    std::vector<std::string> names;
    for (const std::string &file : files) {
        // A file that does not load is passed over, so one broken plug-in does not hide the names
        // of the others.
        void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            continue;
        auto get = reinterpret_cast<QvPrPn_GetControllerNamesFn>(dlsym(library, "QvPrPn_GetControllerNames"));
        char **list = nullptr;
        uint32_t count = 0;
        // The names are copied before dlclose because the list may lie inside the plug-in. A
        // missing export, a nonzero answer or a null list adds nothing; a name given by two
        // plug-ins appears twice.
        if (get && get(&list, &count) == 0 && list)
            for (uint32_t i = 0; i < count; ++i)
                if (list[i])
                    names.emplace_back(list[i]);
        dlclose(library);
    }
    if (names.empty()) {
        reportError(nullptr, 1, " Error #CN07 : no valid parallel pin plugins found");
        return 2;
    }
    const size_t bytes = sizeof(char *) * (names.size() + 1);
    // One slot more than there are names: calloc leaves it null, and that null is where
    // FreeControllerNames stops. Three names take four pointers.
    auto **copy = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
    if (!copy) {
        reportError(nullptr, 1, " Error #CN04 : memory allocation of %d bytes failed", int(bytes));
        return 2;
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (!(copy[i] = strdup(names[i].c_str()))) {
            // A failure at i = 2 frees copies 0 and 1, then the array; nothing has been listed or
            // handed out yet.
            for (size_t j = 0; j < i; ++j)
                std::free(copy[j]);
            std::free(copy);
            reportError(nullptr, 1, " Error #CN05 : memory allocation of %d bytes failed", int(names[i].size() + 1));
            return 2;
        }
    nameLists().add(copy);
    *ControllerNames = copy;
    *ControllerNamesCnt = uint32_t(names.size());
    return 0;
}

// A null, foreign or already freed pointer is ignored and still answers 0. The list entry goes
// first, so of two threads freeing the same array only one gets to free it.
extern "C" WENDRAK_API int32_t Wendrak5820_FreeControllerNames(char **names)
{
    if (nameLists().remove(names)) {
        for (char **n = names; *n; ++n)
            std::free(*n);
        std::free(names);
    }
    return 0;
}

// The first plug-in in sorted order that knows the controller answers, and later files are not
// opened. Files that fail to load or do not know it are passed over; if none is left, CI12 is
// reported.
extern "C" WENDRAK_API int32_t Wendrak5820_GetControllerInfo(const char *ControllerName, ParPinTesterInfo **CtrlInfo)
{
    resetLastError();
    if (!ControllerName) {
        reportError(nullptr, 1, " Error #CI01 : invalid input parameter 'ControllerName'");
        return 2;
    }
    if (!CtrlInfo) {
        reportError(nullptr, 1, " Error #CI02 : invalid input parameter 'CtrlInfo'");
        return 2;
    }
    std::vector<std::string> files;
    if (!pluginFiles(files) || files.empty()) {
        reportError(nullptr, 1, " Error #CI03 : searching for parallel pin plugins failed");
        return 2;
    }
    for (const std::string &file : files) {
        void *library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            continue;
        auto get = reinterpret_cast<QvPrPn_GetControllerInfoFn>(dlsym(library, "QvPrPn_GetControllerInfo"));
        ParPinTesterInfo *found = nullptr;
        if (get && get(ControllerName, &found) == 0 && found) {
            // Copied while the library is still open, and closed before the copy is tested, so
            // that the failure path unloads it too.
            ParPinTesterInfo *copy = copyInfo(*found);
            dlclose(library);
            if (!copy) {
                reportError(nullptr, 1, " Error #CI04 : memory allocation of %u bytes failed",
                            unsigned(sizeof(ParPinTesterInfo)));
                return 2;
            }
            infoList().add(copy);
            *CtrlInfo = copy;
            return 0;
        }
        dlclose(library);
    }
    reportError(nullptr, 1, " Error #CI12 : no controller info found for controller '%s'", ControllerName);
    return 2;
}

extern "C" WENDRAK_API int32_t Wendrak5820_FreeControllerInfo(ParPinTesterInfo *info)
{
    if (infoList().remove(info))
        freeInfo(info);
    return 0;
}
