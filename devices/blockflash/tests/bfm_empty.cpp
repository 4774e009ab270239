// A library named like a bad-block handler that has none of the handler's functions.
extern "C" __attribute__((visibility("default"))) int BFM_Version()
{
    return 2;
}
