/*
 * Keeps requests in an owning map under a rising counter; one leaves when taken after processing,
 * when cancelled or with the registry.
 */
#include "common/RRAware.h"

namespace common {

RRAware::~RRAware() = default;

RRAware::rr_id_t RRAware::AddRequest(rr::RR* request) {
	const rr_id_t id = m_next_id++;
	m_requests.emplace(id, std::unique_ptr<rr::RR>(request));
	return id;
}

bool RRAware::HasPending(int type) const {
	for (const auto& it : m_requests) {
		if (it.second->GetType() == type && !it.second->IsProcessed()) {
			return true;
		}
	}
	return false;
}

rr::RR* RRAware::TakeIfProcessed(rr_id_t id, int type) {
	const auto it = m_requests.find(id);
	if (it == m_requests.end() || it->second->GetType() != type || !it->second->IsProcessed()) {
		return nullptr;
	}
	// Ownership is released first, since erasing the entry would otherwise delete the request
	// being returned.
	rr::RR* request = it->second.release();
	m_requests.erase(it);
	return request;
}

void RRAware::RR_Cancel(rr_id_t id) {
	m_requests.erase(id);
}

}  // namespace common
