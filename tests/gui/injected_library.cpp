// A library a child could have the agent load: preloaded (LD_PRELOAD), or named as a toolkit module
// (GTK_MODULES, GTK3_MODULES), which the toolkit keeps loaded only when it has this entry point.
extern "C" __attribute__((visibility("default"))) void gtk_module_init(int*, char***) {}
