// (being written)
extern "C" int __android_log_write(int, const char*, const char*) { return 0; }
