// A library built away from the test programs, beside "elsewhere".
extern "C" __attribute__((visibility("default"))) int qvp_test_sibling_value() { return 7; }
