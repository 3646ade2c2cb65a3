#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "rr/RR.h"

namespace common {

// The render requests an object has asked for. Ids are per registry, start at
// the first id it was built with (0 by default), are shared by all request
// kinds and are never reused. The registry owns
// its requests until they are taken or cancelled. Main thread only; no lock.
class RRAware {
public:
	typedef uint64_t rr_id_t;

	explicit RRAware(rr_id_t first_id = 0)
		: m_next_id(first_id) {}
	RRAware(const RRAware&) = delete;
	RRAware& operator=(const RRAware&) = delete;
	// Deletes every request still registered.
	~RRAware();

	template <typename T>
	rr_id_t RR_Add(T* request) {
		return AddRequest(request);
	}

	template <typename T>
	bool RR_HasPending() const {
		return HasPending(rr::TypeOf<T>::value);
	}

	// Unprocessed requests of T's kind, in the map's iteration order. They stay
	// registered.
	template <typename T>
	std::vector<T*> RR_GetPending() const {
		std::vector<T*> result;
		for (const auto& it : m_requests) {
			if (it.second->GetType() == rr::TypeOf<T>::value && !it.second->IsProcessed()) {
				result.push_back(static_cast<T*>(it.second.get()));
			}
		}
		return result;
	}

	// The request once it is processed, which the caller then owns; null while
	// it is not, and for an id that is not registered or of another kind.
	template <typename T>
	T* RR_TakeIfProcessed(rr_id_t id) {
		return static_cast<T*>(TakeIfProcessed(id, rr::TypeOf<T>::value));
	}

	// Deletes the request, processed or not. An unknown id changes nothing.
	void RR_Cancel(rr_id_t id);

	size_t RR_GetCount() const { return m_requests.size(); }

private:
	rr_id_t AddRequest(rr::RR* request);
	bool HasPending(int type) const;
	rr::RR* TakeIfProcessed(rr_id_t id, int type);

	std::unordered_map<rr_id_t, std::unique_ptr<rr::RR>> m_requests;
	rr_id_t m_next_id = 0;
};

}  // namespace common
