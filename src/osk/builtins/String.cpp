/*
 * Implements the text builtins as natives that check their arguments, work on the bytes and return
 * a newly made String or Array. The arguments are read through Text as views, so nothing is copied
 * until a result is built, and the argument texts are not modified. Invalid arguments end in an
 * Exception; none of these natives has a quick way, so each call goes through its executor.
 */
#include "osk/builtins/String.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "osk/Exception.h"
#include "osk/callable/Native.h"
#include "osk/context/Context.h"
#include "osk/value/Array.h"
#include "osk/value/Int.h"
#include "osk/value/String.h"
#include "util/String.h"

namespace osk {
namespace builtins {

namespace {

// The view points into the argument's own text and must not outlive that value, so a native copies
// what it keeps into its result.
std::string_view Text(
	const std::vector<Value*>& arguments, size_t index, context::Context* ctx, const si_t& si, ExecutionPointer& ep) {
	return static_cast<value::String*>(ExpectArgType(arguments, index, Value::T_STRING, ctx, si, ep))->View();
}

Value* Uppercase(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const std::vector<Value*>& arguments) {
	ExpectArgs(arguments, 1, ctx, si, ep);
	return new value::String(space, util::String::ToUpperCaseCopy(Text(arguments, 0, ctx, si, ep)));
}

Value* Lowercase(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const std::vector<Value*>& arguments) {
	ExpectArgs(arguments, 1, ctx, si, ep);
	return new value::String(space, util::String::ToLowerCaseCopy(Text(arguments, 0, ctx, si, ep)));
}

Value* Trim(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const std::vector<Value*>& arguments) {
	ExpectArgs(arguments, 1, ctx, si, ep);
	return new value::String(space, util::String::TrimCopy(Text(arguments, 0, ctx, si, ep)));
}

Value* Split(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const std::vector<Value*>& arguments) {
	ExpectArgs(arguments, 2, ctx, si, ep);
	const std::string_view text = Text(arguments, 0, ctx, si, ep);
	const std::string_view separator = Text(arguments, 1, ctx, si, ep);
	// An empty separator would find a match at every position without moving.
	if (separator.size() != 1) {
		// Size is counted in bytes, so a single non-ASCII character in UTF-8 is refused as well.
		throw Exception(
			EC_INVALID_CALL,
			"For now splitting is only possible by single character (got: " + std::string(separator) + ")", ctx, si,
			ep);
	}
	std::vector<std::string> parts = util::String::Split(text, separator[0]);
	std::vector<Value*> elements;
	elements.reserve(parts.size());
	for (auto& part : parts) {
		elements.push_back(new value::String(space, std::move(part)));
	}
	return new value::Array(space, std::move(elements));
}

Value* Pad(
	gc::Space* space, context::Context* ctx, const si_t& si, ExecutionPointer& ep,
	const std::vector<Value*>& arguments) {
	ExpectArgs(arguments, 4, ctx, si, ep);
	const std::string_view text = Text(arguments, 0, ctx, si, ep);
	const std::string_view side = Text(arguments, 1, ctx, si, ep);
	const int64_t width =
		static_cast<value::Int*>(ExpectArgType(arguments, 2, Value::T_INT, ctx, si, ep))->value;
	const std::string_view pad = Text(arguments, 3, ctx, si, ep);
	// The side names where the padding goes, not where the text ends up, and is compared with
	// regard to case. It is checked before the width, so an unknown side is refused even when no
	// padding is needed.
	const bool left = side == "left";
	if (!left && side != "right") {
		throw Exception(
			EC_INVALID_CALL, "Unknown pad type: " + std::string(side) + " (available: left right)", ctx, si, ep);
	}
	if (pad.size() != 1) {
		throw Exception(
			EC_INVALID_CALL,
			"For now padding is only possible with single character (got: " + std::string(pad) + ")", ctx, si, ep);
	}
	// Compared as signed numbers, so a negative width leaves the text as it is.
	const int64_t length = static_cast<int64_t>(text.size());
	// A text already wide enough is returned whole, never cut. This comes before the limit check,
	// so a text longer than the limit still passes when the width does not exceed its length.
	if (width <= length) {
		return new value::String(space, text);
	}
	// String here is the builtins class, not value::String. The check must precede the reserve
	// below, which would otherwise allocate whatever width a script asks for.
	if (width > String::MAX_PAD_WIDTH) {
		throw Exception(
			EC_INVALID_CALL,
			"Padding width can't be larger than " + std::to_string(String::MAX_PAD_WIDTH) + ": " + std::to_string(width), ctx,
			si, ep);
	}
	// Positive, because smaller widths have returned above. Padding "7" to width 3 with "0" gives
	// a count of 2: "007" on the left, "700" on the right.
	const size_t count = static_cast<size_t>(width - length);
	std::string result;
	result.reserve(static_cast<size_t>(width));
	if (left) {
		result.append(count, pad[0]);
		result.append(text);
	}
	else {
		result.append(text);
		result.append(count, pad[0]);
	}
	return new value::String(space, std::move(result));
}

}  // namespace

void String::AddToContext(gc::Space* space, context::Context* ctx, ExecutionPointer& ep) {
	ctx->CreateBuiltin("uppercase", new callable::Native(space, ctx, Uppercase), ep);
	ctx->CreateBuiltin("lowercase", new callable::Native(space, ctx, Lowercase), ep);
	ctx->CreateBuiltin("trim", new callable::Native(space, ctx, Trim), ep);
	ctx->CreateBuiltin("split", new callable::Native(space, ctx, Split), ep);
	ctx->CreateBuiltin("pad", new callable::Native(space, ctx, Pad), ep);
}

}  // namespace builtins
}  // namespace osk
