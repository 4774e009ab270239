// Generated BSDL files of the benchmarks: the head of an entity with one bidirectional port vector
// P(0 to pins - 1), pins numbered from 1 in the package PKG, up to and including the pin map.
#ifndef QV_BENCH_BENCHBSDL_H
#define QV_BENCH_BENCHBSDL_H

#include <string>

inline std::string benchBsdlHead(const std::string &entity, int pins)
{
    std::string bsdl = "entity " + entity + " is\n generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
                       " port (TDI, TMS, TCK : in bit; TDO : out bit; P : inout bit_vector(0 to " +
                       std::to_string(pins - 1) + "));\n use STD_1149_1_2001.all;\n"
                       " attribute PIN_MAP of " + entity + " : entity is PHYSICAL_PIN_MAP;\n"
                       " constant PKG : PIN_MAP_STRING := \"TDI:T1, TMS:T2, TCK:T3, TDO:T4, P:(\" &\n";
    for (int p = 0; p < pins; ++p)
        bsdl += "  \"" + std::to_string(p + 1) + (p + 1 < pins ? ",\" &\n" : ")\";\n");
    return bsdl;
}

// A whole entity of `pins` bidirectional pins P(i), each a BC_7 cell (2i + 1) with its BC_1 control
// cell (2i, 0 disables) before it: 2 x pins boundary cells, a 3-bit instruction register with BYPASS
// (111), EXTEST (000), SAMPLE and PRELOAD (001).
inline std::string benchBidirBsdl(const std::string &entity, int pins)
{
    std::string bsdl = benchBsdlHead(entity, pins);
    bsdl += " attribute TAP_SCAN_IN of TDI : signal is true;\n attribute TAP_SCAN_MODE of TMS : signal is true;\n"
            " attribute TAP_SCAN_OUT of TDO : signal is true;\n"
            " attribute TAP_SCAN_CLOCK of TCK : signal is (50.0e6, BOTH);\n"
            " attribute INSTRUCTION_LENGTH of " + entity + " : entity is 3;\n"
            " attribute INSTRUCTION_OPCODE of " + entity + " : entity is \"BYPASS (111), EXTEST (000), SAMPLE (001), "
            "PRELOAD (001)\";\n"
            " attribute INSTRUCTION_CAPTURE of " + entity + " : entity is \"001\";\n"
            " attribute BOUNDARY_LENGTH of " + entity + " : entity is " +
            std::to_string(2 * pins) + ";\n attribute BOUNDARY_REGISTER of " + entity + " : entity is\n";
    for (int p = 0; p < pins; ++p) {
        const int c = 2 * p;
        bsdl += "  \"" + std::to_string(c) + " (BC_1, *, control, 0), " + std::to_string(c + 1) + " (BC_7, P(" +
                std::to_string(p) + "), bidir, X, " + std::to_string(c) + ", 0, Z)" + (p + 1 < pins ? ",\" &\n" : "\";\n");
    }
    return bsdl + "end " + entity + ";\n";
}

#endif
