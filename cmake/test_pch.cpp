// Owner of the precompiled header every test program reuses (see
// hwmon_test_precompiled_headers() in Hwmon.cmake); it runs nothing.
int main() { return 0; }
