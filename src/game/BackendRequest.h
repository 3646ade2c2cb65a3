#pragma once

#include <cstddef>
#include <cstdint>

namespace game {

// The view's answer to the game side; it owns nothing.
class BackendRequest {
public:
	enum request_type_t : uint32_t {
		BR_NONE = 0,
		BR_ANIMATION_FINISHED = 1,
	};

	explicit BackendRequest(request_type_t type);
	BackendRequest(const BackendRequest& other) = default;
	BackendRequest& operator=(const BackendRequest& other) = default;
	virtual ~BackendRequest() = default;

	request_type_t type;
	// For BR_ANIMATION_FINISHED: the running animation the view finished showing.
	size_t running_animation_id = 0;
};

}  // namespace game
