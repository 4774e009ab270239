// A library built beside the test programs; it carries a file version.
#include <qvplatform/fileversion.h>

QV_FILE_VERSION(3, 1, 4, 15)

extern "C" __attribute__((visibility("default"))) int qvp_test_answer() { return 42; }
