#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Module.h"
#include "common/Mutex.h"
#include "platform/Time.h"

namespace common {

// A module that other threads hand requests to by id. The module's own thread
// answers them in its iterations; callers poll for the answer or cancel. A
// zero-initialised response means "no answer yet".
template <typename REQUEST, typename RESPONSE>
class MTModule : public Module {
public:
	typedef uint64_t mt_id_t;

	~MTModule() override {
		std::lock_guard guard(m_mutex);
		m_requests.clear();
	}

	mt_id_t MT_CreateRequest(const REQUEST& request) {
		const mt_id_t id = NextId();
		std::lock_guard guard(m_mutex);
		auto& entry = m_requests[id];
		entry.request = request;
		return id;
	}

	RESPONSE MT_GetResponse(const mt_id_t id) {
		std::lock_guard guard(m_mutex);
		auto it = m_requests.find(id);
		if (it == m_requests.end() || !it->second.processed) {
			return RESPONSE{};
		}
		// The entry goes: its answer (a whole events queue, say) moves out.
		RESPONSE response = std::move(it->second.response);
		DestroyRequest(it->second.request);
		m_requests.erase(it);
		return response;
	}

	void MT_Cancel(const mt_id_t id) {
		std::unique_lock guard(m_mutex);
		auto it = m_requests.find(id);
		if (it == m_requests.end()) {
			return;
		}
		if (m_current_id == id) {
			m_cancel.store(true);
		}
		if (it->second.processed) {
			return;
		}
		if (it->second.in_progress) {
			Log("Waiting for MT Request " + std::to_string(id) + " to finish");
			while (it->second.in_progress) {
				guard.unlock();
				platform::SleepNs(10000000);
				guard.lock();
				// Stop() may have dropped the entry meanwhile.
				it = m_requests.find(id);
				if (it == m_requests.end()) {
					return;
				}
			}
		}
		DestroyRequest(it->second.request);
		DestroyResponse(it->second.response);
		m_requests.erase(it);
	}

	// Cancel without waiting: a request being answered has its cancel flag
	// raised and its answer destroyed once it comes; otherwise as MT_Cancel.
	// For callers that hold what the request's work may wait for.
	void MT_Abandon(const mt_id_t id) {
		{
			std::lock_guard guard(m_mutex);
			auto it = m_requests.find(id);
			if (it == m_requests.end()) {
				return;
			}
			if (it->second.in_progress) {
				if (m_current_id == id) {
					m_cancel.store(true);
				}
				it->second.abandoned = true;
				return;
			}
		}
		MT_Cancel(id);
	}

	void Stop() override {
		std::lock_guard guard(m_mutex);
		for (auto& it : m_requests) {
			DestroyRequest(it.second.request);
			DestroyResponse(it.second.response);
		}
		m_requests.clear();
	}

	void Iterate() override {
		ProcessRequests();
	}

	// Answers every request that was waiting when the call began. Also called
	// from inside a long ProcessRequest, to answer requests meanwhile.
	void ProcessRequests() {
		std::vector<std::pair<mt_id_t, REQUEST>> requests;
		{
			std::lock_guard guard(m_mutex);
			for (auto& it : m_requests) {
				if (!it.second.processed && !it.second.in_progress && CanProcessNow(it.second.request)) {
					it.second.in_progress = true;
					requests.emplace_back(it.first, it.second.request);
				}
			}
		}
		if (requests.empty()) {
			return;
		}
		std::vector<std::pair<mt_id_t, RESPONSE>> responses;
		responses.reserve(requests.size());
		for (const auto& it : requests) {
			mt_id_t saved_id;
			bool saved_cancel;
			{
				std::lock_guard guard(m_mutex);
				saved_id = m_current_id;
				saved_cancel = m_cancel.load();
				m_current_id = it.first;
				m_cancel.store(false);
			}
			responses.emplace_back(it.first, ProcessRequest(it.second, m_cancel));
			{
				std::lock_guard guard(m_mutex);
				m_current_id = saved_id;
				m_cancel.store(saved_cancel);
			}
		}
		std::lock_guard guard(m_mutex);
		for (auto& it : responses) {
			auto entry = m_requests.find(it.first);
			if (entry == m_requests.end()) {
				// Dropped by Stop() while it was answered: nobody can fetch it.
				DestroyResponse(it.second);
				continue;
			}
			if (entry->second.abandoned) {
				DestroyRequest(entry->second.request);
				DestroyResponse(it.second);
				m_requests.erase(entry);
				continue;
			}
			entry->second.response = std::move(it.second);
			entry->second.in_progress = false;
			entry->second.processed = true;
		}
	}

protected:
	virtual RESPONSE ProcessRequest(const REQUEST& request, const std::atomic<bool>& canceled) = 0;
	virtual void DestroyRequest(REQUEST& request) = 0;
	virtual void DestroyResponse(RESPONSE& response) = 0;
	// A request refused here stays queued for a later ProcessRequests (one
	// called from inside long work may not be the place to answer it).
	virtual bool CanProcessNow(const REQUEST&) const { return true; }

private:
	struct Entry {
		REQUEST request{};
		bool in_progress = false;
		bool processed = false;
		bool abandoned = false;
		RESPONSE response{};
	};

	// One counter per instantiation of the template: ids start at 1.
	static mt_id_t NextId() {
		static std::atomic<mt_id_t> s_next_id{ 0 };
		return s_next_id.fetch_add(1) + 1;
	}

	Mutex m_mutex;
	std::map<mt_id_t, Entry> m_requests;
	std::atomic<bool> m_cancel{ false };
	mt_id_t m_current_id = 0;
};

}  // namespace common
