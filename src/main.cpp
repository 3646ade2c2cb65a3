#include "config/Config.h"

int main(int argc, char** argv) {
	// The launcher may pass no arguments at all, not even the program path.
	config::Config config(argc > 0 && argv[0] ? argv[0] : "torvin");
	config.Init(argc, argv);
	return 0;
}
