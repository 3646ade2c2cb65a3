#pragma once

#include <string>

namespace osk {

// The error classes of script errors, reachable as osk::EC_* and as
// osk::ErrorClass::EC_*. A script's throw may use any other text.
namespace ErrorClass {

extern const std::string EC_PARSE;
extern const std::string EC_TYPE;
extern const std::string EC_REFERENCE;
extern const std::string EC_INVALID_ASSIGNMENT;
extern const std::string EC_OPERATION_NOT_SUPPORTED;
extern const std::string EC_OPERATION_FAILED;
extern const std::string EC_INVALID_DEREFERENCE;
extern const std::string EC_INVALID_CALL;
extern const std::string EC_LOADER;
extern const std::string EC_MATH;
extern const std::string EC_CONVERSION;
extern const std::string EC_GAME;
extern const std::string EC_INVALID_EVENT;
extern const std::string EC_INVALID_HANDLER;
// These three have the empty text: their errors print "()" for the class.
extern const std::string EC_UNNAMED_1;
extern const std::string EC_UNNAMED_2;
extern const std::string EC_UNNAMED_3;

}  // namespace ErrorClass

using namespace ErrorClass;

}  // namespace osk
