// The exported entry points of the writer library.
#include "writer.h"

extern "C" {

// Gives the writer its C entry points: each makes a BSDL source, passes it to writeFiles with the
// output to produce, and returns that result unchanged.
__attribute__((visibility("default"))) int WriteGenFile(EngineContext *context, ProjectData *data)
{
    mordik::LibraryBsdlSource source;
    return mordik::writeFiles(context, data, mordik::Output_Gen, source);
}

__attribute__((visibility("default"))) int WriteVdfFile(EngineContext *context, ProjectData *data)
{
    mordik::LibraryBsdlSource source;
    return mordik::writeFiles(context, data, mordik::Output_Vdf, source);
}

__attribute__((visibility("default"))) int WriteAllFile(EngineContext *context, ProjectData *data)
{
    // Made anew for each call and gone when the call returns.
    mordik::LibraryBsdlSource source;
    return mordik::writeFiles(context, data, mordik::Output_All, source);
}

} // extern "C"
