// A library in the place of the BSDL access library that lacks readBsdl.
extern "C" __attribute__((visibility("default"))) int freeBsdl(void *)
{
    return 0;
}
