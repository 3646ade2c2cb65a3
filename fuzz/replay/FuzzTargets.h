// The fuzz targets compiled into the replay program, ended by a null entry.
#pragma once

#include <cstddef>
#include <cstdint>

struct FuzzTarget {
	const char* name;
	int (*run)(const uint8_t* data, size_t size);
};

extern const FuzzTarget g_fuzz_targets[];
