// A build of the library without its entry point, for callers' tests of a wrong version.
extern "C" __attribute__((visibility("default"))) int Cresvan_Version()
{
    return 0;
}
