// The settings of one build, from its compile definitions:
//   QV_BUILD_NAME           the program's name (usage line, banner)
//   QV_YOSTREL_32           a build of a former 32-bit name (tools without "_64", VOV32 first)
//   QV_YOSTREL_KIND         the fixed controller kind (no -i); without it the kind comes from -i
//   QV_YOSTREL_INTERFACE    the default interface text of -a
//   QV_YOSTREL_TITLE        the controller named in the banner title
//   QV_YOSTREL_NO_A, _NO_G, _NO_L, _NO_U, _NO_START, _NO_NR, _NO_NS   options the build lacks
//   QV_YOSTREL_QV1247       -qv1247 accepted without effect
//   QV_YOSTREL_L_ALL_TAPS   -L without TAP list
//   QV_YOSTREL_HELP         the help texts of -a and -L (a HelpVariant name)
#include "yostrel.h"

namespace yostrel {

const BuildConfig &thisBuild()
{
    static const BuildConfig build = [] {
        BuildConfig b;
        b.name = QV_BUILD_NAME;
#ifdef QV_YOSTREL_32
        b.is64 = false;
#endif
#ifdef QV_YOSTREL_KIND
        b.controllerKind = QV_YOSTREL_KIND;
        b.hasI = false;
#endif
#ifdef QV_YOSTREL_INTERFACE
        b.defaultInterface = QV_YOSTREL_INTERFACE;
#endif
#ifdef QV_YOSTREL_TITLE
        b.controllerTitle = QV_YOSTREL_TITLE;
#endif
#ifdef QV_YOSTREL_NO_A
        b.hasA = false;
#endif
#ifdef QV_YOSTREL_NO_G
        b.hasG = false;
#endif
#ifdef QV_YOSTREL_NO_L
        b.hasL = false;
#endif
#ifdef QV_YOSTREL_NO_U
        b.hasU = false;
#endif
#ifdef QV_YOSTREL_NO_START
        b.hasStart = false;
#endif
#ifdef QV_YOSTREL_NO_NR
        b.hasNr = false;
#endif
#ifdef QV_YOSTREL_NO_NS
        b.hasNs = false;
#endif
#ifdef QV_YOSTREL_QV1247
        b.acceptsQv1247 = true;
#endif
#ifdef QV_YOSTREL_L_ALL_TAPS
        b.lWithoutTapList = true;
#endif
#ifdef QV_YOSTREL_HELP
        b.help = HelpVariant::QV_YOSTREL_HELP;
#endif
        return b;
    }();
    return build;
}

} // namespace yostrel
