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

#endif
