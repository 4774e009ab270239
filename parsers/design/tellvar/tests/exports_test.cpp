// The shared library exports exactly the NLDB_ functions of the interface (the parser factory comes
// with the parser object).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compares the names that the built shared library exports with a fixed list, then loads the
// library and calls one function by its plain name. The first check reads the ELF file as bytes,
// collects names from its dynamic symbol table into a set and reports differences in both
// directions. The second goes through the dynamic loader, so it also shows that the library can be
// loaded and a name resolved. A function added to or removed from the interface needs a change in
// this list and in the expected count; the order of entries does not matter.
const char *const kExpected[] = {
    "NLDB_AddCurrentBoardNetlistType", "NLDB_AppendPartPTRPPortListPTR", "NLDB_CheckCurrentBPort",
    "NLDB_CheckCurrentBPortDirection", "NLDB_CheckCurrentBPortType", "NLDB_CheckCurrentBoardNetlistType",
    "NLDB_CheckCurrentCPort", "NLDB_CheckCurrentCPortDirection", "NLDB_CheckCurrentCPortType",
    "NLDB_CheckCurrentComponent", "NLDB_CheckCurrentComponentType", "NLDB_CheckCurrentNet",
    "NLDB_CheckCurrentNetAnyPowerGround", "NLDB_CheckCurrentNetAnyPowerGroundUseMerging", "NLDB_CheckCurrentNetType",
    "NLDB_CheckCurrentNetTypeUseMerging", "NLDB_CheckCurrentPPort", "NLDB_CheckCurrentPPortDirection",
    "NLDB_CheckCurrentPPortType", "NLDB_CheckCurrentPart", "NLDB_CheckCurrentPartComponentType",
    "NLDB_CheckCurrentPartType", "NLDB_CheckCurrentTerminal", "NLDB_CheckCurrentTerminalType",
    "NLDB_CheckForBPortDuplicity", "NLDB_CheckForCPortDuplicity", "NLDB_CheckForComponentDuplicity",
    "NLDB_CheckForNetDuplicity", "NLDB_CheckForPPortDuplicity", "NLDB_CheckForPartDuplicity",
    "NLDB_CheckForTerminalDuplicity", "NLDB_ConvertDeviceTypeToString", "NLDB_ConvertDirectionToString",
    "NLDB_ConvertNetlistTypeToString", "NLDB_CopyDatabase", "NLDB_CreateBPort", "NLDB_CreateBoard",
    "NLDB_CreateCPort", "NLDB_CreateComponent", "NLDB_CreateFullBPort", "NLDB_CreateFullBTerminal",
    "NLDB_CreateFullCPort", "NLDB_CreateFullPPort", "NLDB_CreateFullPTerminal", "NLDB_CreateNet",
    "NLDB_CreatePPort", "NLDB_CreatePart", "NLDB_CreatePartAndAddToBottom", "NLDB_CreatePartPTR",
    "NLDB_CreatePartPTRAndAddToBottom", "NLDB_CreateTerminal", "NLDB_CurrentComponentIsBST",
    "NLDB_CurrentComponentIsConnector", "NLDB_CurrentComponentIsFlash", "NLDB_CurrentComponentIsICT",
    "NLDB_CurrentPartIsActiveBST", "NLDB_CurrentPartIsBST", "NLDB_CurrentPartIsConnector", "NLDB_CurrentPartIsFlash",
    "NLDB_CurrentPartIsICT", "NLDB_FreeDatabase", "NLDB_GetCumulativeComponentType", "NLDB_GetCumulativeNetType",
    "NLDB_GetCumulativePartType", "NLDB_GetCurrentBPortDirection", "NLDB_GetCurrentBPortID",
    "NLDB_GetCurrentBPortNetID", "NLDB_GetCurrentBPortNetPTR", "NLDB_GetCurrentBPortPTR",
    "NLDB_GetCurrentBPortTerminalPTR", "NLDB_GetCurrentBPortType", "NLDB_GetCurrentBoardDesignRevision",
    "NLDB_GetCurrentBoardID", "NLDB_GetCurrentBoardNetlistType", "NLDB_GetCurrentBoardNumberOfBPorts",
    "NLDB_GetCurrentBoardNumberOfComponents", "NLDB_GetCurrentBoardNumberOfNets", "NLDB_GetCurrentBoardNumberOfParts",
    "NLDB_GetCurrentCPortComponentID", "NLDB_GetCurrentCPortComponentPTR", "NLDB_GetCurrentCPortDirection",
    "NLDB_GetCurrentCPortID", "NLDB_GetCurrentCPortNR", "NLDB_GetCurrentCPortPTR", "NLDB_GetCurrentCPortType",
    "NLDB_GetCurrentComponentID", "NLDB_GetCurrentComponentID2", "NLDB_GetCurrentComponentLibInfoType",
    "NLDB_GetCurrentComponentNumberOfCPorts", "NLDB_GetCurrentComponentPTR", "NLDB_GetCurrentComponentType",
    "NLDB_GetCurrentNetAliasNetID", "NLDB_GetCurrentNetID", "NLDB_GetCurrentNetID2",
    "NLDB_GetCurrentNetNumberOfAliasNets", "NLDB_GetCurrentNetNumberOfTerminals", "NLDB_GetCurrentNetPTR",
    "NLDB_GetCurrentNetType", "NLDB_GetCurrentNetTypeUseMerging", "NLDB_GetCurrentPPortCPortID",
    "NLDB_GetCurrentPPortCPortNR", "NLDB_GetCurrentPPortCPortPTR", "NLDB_GetCurrentPPortDirection",
    "NLDB_GetCurrentPPortID", "NLDB_GetCurrentPPortNR", "NLDB_GetCurrentPPortNetID", "NLDB_GetCurrentPPortNetPTR",
    "NLDB_GetCurrentPPortPTR", "NLDB_GetCurrentPPortPartID", "NLDB_GetCurrentPPortPartPTR",
    "NLDB_GetCurrentPPortTerminalPTR", "NLDB_GetCurrentPPortType", "NLDB_GetCurrentPartComponentID",
    "NLDB_GetCurrentPartComponentPTR", "NLDB_GetCurrentPartComponentType", "NLDB_GetCurrentPartFirstPPortPTR",
    "NLDB_GetCurrentPartID", "NLDB_GetCurrentPartID2", "NLDB_GetCurrentPartNumberOfCPorts",
    "NLDB_GetCurrentPartNumberOfPPorts", "NLDB_GetCurrentPartPTR", "NLDB_GetCurrentPartType",
    "NLDB_GetCurrentTerminalNetID", "NLDB_GetCurrentTerminalNetPTR", "NLDB_GetCurrentTerminalPPortPTR",
    "NLDB_GetCurrentTerminalPTR", "NLDB_GetCurrentTerminalPortDirection", "NLDB_GetCurrentTerminalPortID",
    "NLDB_GetCurrentTerminalPortNR", "NLDB_GetCurrentTerminalPortPartID", "NLDB_GetCurrentTerminalPortType",
    "NLDB_GetCurrentTerminalType", "NLDB_GetNumberOfBScanParts", "NLDB_GetNumberOfIctParts",
    "NLDB_GetPPortPTRFromPartPTRByID", "NLDB_GetPPortPTRFromPartPTRByIDandNR", "NLDB_GetPPortPTRFromPartPTRByNR",
    "NLDB_GetPartPTRByID", "NLDB_GetPartPTRComponentPTR", "NLDB_InitDatabase", "NLDB_IsCurrentNetAliasAlreadyHandled",
    "NLDB_KxlCreateFile", "NLDB_KxlParse",
    "NLDB_IsCurrentNetAlreadyHandled", "NLDB_IsCurrentTerminalPortSelfSensing", "NLDB_MergeNetsByPTR",
    "NLDB_ModifyCurrentBPortDirection", "NLDB_ModifyCurrentCPortDirection", "NLDB_ModifyCurrentComponentType",
    "NLDB_ModifyCurrentNetType", "NLDB_ModifyCurrentNetTypeUseMerging", "NLDB_ModifyCurrentPPortDirection",
    "NLDB_ModifyCurrentTerminalType", "NLDB_RemoveCurrentBPort", "NLDB_RemoveCurrentBoard", "NLDB_RemoveCurrentCPort",
    "NLDB_RemoveCurrentComponent", "NLDB_RemoveCurrentNet", "NLDB_RemoveCurrentPPort", "NLDB_RemoveCurrentPart",
    "NLDB_RemoveCurrentTerminal", "NLDB_ResetAllNetsTempFlag", "NLDB_SelectBPortByID", "NLDB_SelectBPortByPTR",
    "NLDB_SelectBPortFromCurrentTerminal", "NLDB_SelectBoardByID", "NLDB_SelectCPortByPTR",
    "NLDB_SelectCPortFromCurrentComponentByID", "NLDB_SelectCPortFromCurrentComponentByIDandNR",
    "NLDB_SelectCPortFromCurrentComponentByNR", "NLDB_SelectCPortFromCurrentPPort", "NLDB_SelectComponentByID",
    "NLDB_SelectComponentByPTR", "NLDB_SelectComponentFromCurrentCPort", "NLDB_SelectComponentFromCurrentPart",
    "NLDB_SelectFirstBPort", "NLDB_SelectFirstBoard", "NLDB_SelectFirstCPort", "NLDB_SelectFirstComponent",
    "NLDB_SelectFirstNet", "NLDB_SelectFirstNetAlias", "NLDB_SelectFirstNetUseMerging", "NLDB_SelectFirstPPort",
    "NLDB_SelectFirstPart", "NLDB_SelectFirstTerminal", "NLDB_SelectFirstTerminalFromCurrentNetAlias",
    "NLDB_SelectFirstTerminalUseMerging", "NLDB_SelectLastBPort", "NLDB_SelectLastBoard", "NLDB_SelectLastCPort",
    "NLDB_SelectLastComponent", "NLDB_SelectLastNet", "NLDB_SelectLastNetAlias", "NLDB_SelectLastNetUseMerging",
    "NLDB_SelectLastPPort", "NLDB_SelectLastPart", "NLDB_SelectLastTerminal",
    "NLDB_SelectLastTerminalFromCurrentNetAlias", "NLDB_SelectLastTerminalUseMerging", "NLDB_SelectNetByID",
    "NLDB_SelectNetByIDUseMerging", "NLDB_SelectNetByPTR", "NLDB_SelectNetFromCurrentTerminal",
    "NLDB_SelectNetFromCurrentTerminalUseMerging", "NLDB_SelectNextBPort", "NLDB_SelectNextBoard",
    "NLDB_SelectNextCPort", "NLDB_SelectNextComponent", "NLDB_SelectNextNet", "NLDB_SelectNextNetAlias",
    "NLDB_SelectNextNetUseMerging", "NLDB_SelectNextPPort", "NLDB_SelectNextPart", "NLDB_SelectNextTerminal",
    "NLDB_SelectNextTerminalUseMerging", "NLDB_SelectPPortByPTR", "NLDB_SelectPPortFromCurrentPartByCPort",
    "NLDB_SelectPPortFromCurrentPartByID", "NLDB_SelectPPortFromCurrentPartByIDandNR",
    "NLDB_SelectPPortFromCurrentPartByNR", "NLDB_SelectPPortFromCurrentTerminal", "NLDB_SelectPartByID",
    "NLDB_SelectPartByPTR", "NLDB_SelectPartFromCurrentPPort", "NLDB_SelectPrevBPort", "NLDB_SelectPrevBoard",
    "NLDB_SelectPrevCPort", "NLDB_SelectPrevComponent", "NLDB_SelectPrevNet", "NLDB_SelectPrevNetAlias",
    "NLDB_SelectPrevNetUseMerging", "NLDB_SelectPrevPPort", "NLDB_SelectPrevPart", "NLDB_SelectPrevTerminal",
    "NLDB_SelectPrevTerminalUseMerging", "NLDB_SelectTerminalByPTR", "NLDB_SelectTerminalFromCurrentBPort",
    "NLDB_SelectTerminalFromCurrentPPort", "NLDB_SetCurrentBPortDirection", "NLDB_SetCurrentBPortID",
    "NLDB_SetCurrentBPortTerminal", "NLDB_SetCurrentBPortType", "NLDB_SetCurrentBoardDesignRevision",
    "NLDB_SetCurrentBoardID", "NLDB_SetCurrentBoardNetlistType", "NLDB_SetCurrentCPortComponent",
    "NLDB_SetCurrentCPortDirection", "NLDB_SetCurrentCPortID", "NLDB_SetCurrentCPortNR", "NLDB_SetCurrentCPortType",
    "NLDB_SetCurrentComponentID", "NLDB_SetCurrentComponentID2", "NLDB_SetCurrentComponentLibInfoType",
    "NLDB_SetCurrentComponentType", "NLDB_SetCurrentNetAliasAlreadyHandled", "NLDB_SetCurrentNetAlreadyHandled",
    "NLDB_SetCurrentNetID", "NLDB_SetCurrentNetID2", "NLDB_SetCurrentNetType", "NLDB_SetCurrentNetTypeUseMerging",
    "NLDB_SetCurrentPPortCPort", "NLDB_SetCurrentPPortCPortDirection", "NLDB_SetCurrentPPortCPortSelfSensing",
    "NLDB_SetCurrentPPortCPortType", "NLDB_SetCurrentPPortDirection", "NLDB_SetCurrentPPortID",
    "NLDB_SetCurrentPPortNR", "NLDB_SetCurrentPPortPart", "NLDB_SetCurrentPPortPartPTR",
    "NLDB_SetCurrentPPortSelfSensing", "NLDB_SetCurrentPPortTerminal", "NLDB_SetCurrentPPortType",
    "NLDB_SetCurrentPartComponent", "NLDB_SetCurrentPartComponentType", "NLDB_SetCurrentPartID",
    "NLDB_SetCurrentPartID2", "NLDB_SetCurrentPartPPortListPTR", "NLDB_SetCurrentPartType",
    "NLDB_SetCurrentTerminalBPort", "NLDB_SetCurrentTerminalNet", "NLDB_SetCurrentTerminalPPort",
    "NLDB_SetCurrentTerminalType", "NLDB_SetPartPTRComponentPTR",
};

// Names of the defined global symbols in the dynamic symbol table of a 64-bit ELF file.
std::set<std::string> dynamicExports(const std::string &path)
{
    // Binary mode keeps the bytes and offsets as they are in the file. A file that cannot be
    // opened gives an empty buffer, which the size check below turns into an empty set.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    // The header may be read only once the buffer is known to hold all of it.
    if (data.size() < sizeof(Elf64_Ehdr))
        return names;
    // The structures are laid over the buffer and their fields used without byte swapping, so the
    // library must have the byte order of the machine that runs the test.
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(data.data());
    // The length 4 is needed because the identification bytes have no terminating null. The octal
    // escape ends after three digits, so the E after it stays a letter; a hexadecimal escape would
    // swallow it. The class is checked because 32-bit files use structures of other sizes.
    if (std::string(reinterpret_cast<const char *>(eh->e_ident), 4) != "\177ELF" || eh->e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    // The whole section header table has to lie inside the buffer before it is indexed. With an
    // offset of 1000 and 30 headers of 64 bytes, the file needs at least 2920 bytes.
    if (eh->e_shoff + static_cast<uint64_t>(eh->e_shnum) * sizeof(Elf64_Shdr) > data.size())
        return names;
    const auto *sh = reinterpret_cast<const Elf64_Shdr *>(data.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        // The dynamic table is the one the loader uses, and it remains in a stripped library,
        // unlike the full symbol table. For this section type sh_link is the index of the string
        // table with the names, so it is checked before it is used as an index.
        if (sh[i].sh_type != SHT_DYNSYM || sh[i].sh_link >= eh->e_shnum)
            continue;
        const Elf64_Shdr &strtab = sh[sh[i].sh_link];
        // Both ranges are checked before a pointer into either is formed. Leaving early returns
        // the names found so far, and the comparison then reports the rest as missing.
        if (sh[i].sh_offset + sh[i].sh_size > data.size() || strtab.sh_offset + strtab.sh_size > data.size())
            return names;
        const auto *sym = reinterpret_cast<const Elf64_Sym *>(data.data() + sh[i].sh_offset);
        // An Elf64_Sym takes 24 bytes, so a section of 240 bytes holds 10 symbols; the division
        // drops an incomplete entry at the end.
        size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
        for (size_t k = 0; k < count; ++k) {
            // st_info packs two values: the binding in the upper four bits and the symbol type in
            // the lower four. 0x12, for instance, is binding 1 (global) with type 2 (function).
            unsigned bind = ELF64_ST_BIND(sym[k].st_info);
            // Undefined entries are what the library imports, and local ones cannot be linked
            // against, so both are left out. Weak definitions count as exports because the loader
            // resolves them too; a C++ inline or template function that leaks out therefore shows
            // up as extra. The last condition keeps the name offset inside the string table.
            if (sym[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
                sym[k].st_name >= strtab.sh_size)
                continue;
            // st_name is a byte offset into the string table, where names end with a null byte, so
            // the constructor stops at the end of this one.
            std::string name(data.data() + strtab.sh_offset + sym[k].st_name);
            if (name == "_init" || name == "_fini")
                continue; // the linker's section symbols, in every shared library
            // Being a set, the result does not depend on the order of the symbol table, and a name
            // that occurs more than once counts once.
            names.insert(name);
        }
    }
    return names;
}

// QV_BINARY_DIR has to be defined by the build as a string. The library is looked up below that
// directory, so it must be built before the tests run.
const std::string kLibrary = std::string(QV_BINARY_DIR) + "/lib/libtellvar.so";

} // namespace

TEST(TellvarExports, ExactlyTheDatabaseInterface)
{
    std::set<std::string> expected(std::begin(kExpected), std::end(kExpected));
    // A name entered twice in the list collapses in the set and lowers the count, so this catches
    // a duplicate as well as a forgotten or surplus entry. It has to be adjusted together with the
    // list.
    ASSERT_EQ(283u, expected.size());
    std::set<std::string> actual = dynamicExports(kLibrary);
    std::vector<std::string> missing, extra;
    // Collecting the names first, and not asserting inside the loop, lets one run show the full
    // difference.
    for (const auto &n : expected)
        if (!actual.count(n))
            missing.push_back(n);
    // The parser factory is tolerated but not required: it is left out of the extra names here,
    // and its absence is not reported since the list does not hold it.
    for (const auto &n : actual)
        if (!expected.count(n) && n != "CreateQVKxlParse")
            extra.push_back(n);
    std::ostringstream m, x;
    for (const auto &n : missing)
        m << n << ' ';
    for (const auto &n : extra)
        x << n << ' ';
    // This is the expectation that catches an unreadable library: with an empty set all 283 names
    // are missing, while the check for extra names passes.
    EXPECT_TRUE(missing.empty()) << "missing: " << m.str();
    EXPECT_TRUE(extra.empty()) << "exported beyond the interface: " << x.str();
}

TEST(TellvarExports, LoadsByNameAndResolvesUndecoratedNames)
{
    // RTLD_NOW resolves the library's undefined functions at once, so an unmet dependency fails
    // here and not at a later call. RTLD_LOCAL keeps its names out of the global scope, so they
    // have to be looked up through this handle.
    void *lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    using Convert = const char *(*)(uint32_t);
    // dlsym returns an untyped pointer, so the compiler cannot compare this signature with the
    // real one. If the function's parameters or result change, the alias above must be changed by
    // hand.
    auto convert = reinterpret_cast<Convert>(dlsym(lib, "NLDB_ConvertDirectionToString"));
    ASSERT_NE(nullptr, convert);
    // A real call shows that the symbol is the working function and not just a name in the table;
    // 3 is the code for both directions.
    EXPECT_STREQ("INOUT", convert(3));
    // This is how 32-bit Windows decorates a stdcall function: a leading underscore and the size
    // of the arguments in bytes. Five arguments of 4 bytes give 20. The library must offer the
    // plain name only, so the lookup has to fail.
    EXPECT_EQ(nullptr, dlsym(lib, "_NLDB_CreateBoard@20"));
    // Closed only after the last use, since the function pointer and the text it returns may point
    // into the library's memory.
    dlclose(lib);
}
