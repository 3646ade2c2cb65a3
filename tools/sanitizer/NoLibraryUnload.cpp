// Linked into the sanitized program only. Mesa's GL driver leaks a few
// blocks when it is torn down; once the driver is unloaded, the leak report
// at exit can no longer name the library those blocks came from, so the
// suppression for it cannot match and the run fails. Keeping every library
// loaded until exit keeps the report's frames attributable.
#include <dlfcn.h>

extern "C" int dlclose(void*) {
	return 0;
}
