// Preloaded into a run of the program under test: it prints the swap
// interval that the program asks SDL for (1 with vertical sync, 0 without),
// which nothing else shows, and hands the call on to SDL.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

int SDL_GL_SetSwapInterval(int interval) {
	char line[40];
	const int length = snprintf(line, sizeof line, "swap interval %d\n", interval);
	// One write, so the line reaches the pipe whole among the program's own.
	if (length > 0 && write(STDOUT_FILENO, line, (size_t)length) < 0) {
		// Nothing to do: the test then misses the line and says so.
	}
	int (*const next)(int) = (int (*)(int))dlsym(RTLD_NEXT, "SDL_GL_SetSwapInterval");
	return next ? next(interval) : -1;
}
