#pragma once

#include <string>

#include "util/Util.h"

namespace util {

// Standard output under one lock, so lines from several threads never
// interleave. The lock locks only in multi-thread mode; until Init has run
// (the command line is parsed before) output goes out without it.
class LogHelper : public Util {
	TORVIN_CLASS(Util, "LogHelper")

public:
	static void Init();
	// The text alone, not flushed.
	static void Print(const std::string& text);
	// The text and a line end, flushed. skip_lock is for callers that write
	// before the threads exist.
	static void Println(const std::string& text, bool skip_lock = false);
	static void Flush();
};

}  // namespace util
