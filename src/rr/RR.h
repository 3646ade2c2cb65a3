#pragma once

#include "common/Class.h"

namespace rr {

enum type_t : int {
	RR_NONE = 0,
	RR_GETDATA = 1,
	RR_CAPTURE = 2,
};

// A render request: something only the renderer can answer while it draws.
// The asking side registers it with its common::RRAware and polls for it;
// the renderer fulfils it and marks it processed.
class RR : public common::Class {
	TORVIN_CLASS(common::Class, "RR")

public:
	explicit RR(int type)
		: m_type(type) {}
	// Requests are deleted through this base, whatever their kind.
	~RR() override = default;

	int GetType() const { return m_type; }
	bool IsProcessed() const { return m_is_processed; }
	// Called by the renderer once the answer is stored.
	void SetProcessed() { m_is_processed = true; }

private:
	const int m_type;
	bool m_is_processed = false;
};

// The type number of each request kind, which the registry selects by. A kind
// is declared here so that the registry's templates work with its forward
// declaration alone.
template <typename T>
struct TypeOf;

class GetData;
class Capture;

template <>
struct TypeOf<GetData> {
	static constexpr int value = RR_GETDATA;
};
template <>
struct TypeOf<Capture> {
	static constexpr int value = RR_CAPTURE;
};

}  // namespace rr
