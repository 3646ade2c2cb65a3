#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "osk/Val.h"
#include "osk/Value.h"

namespace osk {
namespace value {

class ArrayRef;
class ArrayRangeRef;

// An ordered list of values; the elements are shared, never owned. An array
// that holds only integers, or only floats, keeps them unboxed, so a million
// of them take eight bytes each and marking never walks them; any other
// element turns it into an array of value objects for good. An empty one
// takes the kind of its first element.
class Array : public Value {
public:
	// The elements as native code reads and writes them: a vector of value
	// objects. Its first use on an array of integers gives each an object.
	class Elements {
	public:
		Elements(const Elements&) = delete;
		Elements& operator=(const Elements&) = delete;

		size_t size() const;
		bool empty() const { return size() == 0; }

		std::vector<Value*>& Values() const;
		operator std::vector<Value*>&() const { return Values(); }
		std::vector<Value*>::iterator begin() const { return Values().begin(); }
		std::vector<Value*>::iterator end() const { return Values().end(); }
		Value*& operator[](size_t index) const { return Values()[index]; }
		Value*& at(size_t index) const { return Values().at(index); }
		bool operator==(const std::vector<Value*>& values) const { return Values() == values; }
		Value*& front() const { return Values().front(); }
		Value*& back() const { return Values().back(); }

		void push_back(Value* value);
		void pop_back() { Values().pop_back(); }
		std::vector<Value*>::iterator erase(std::vector<Value*>::const_iterator position) {
			return Values().erase(position);
		}
		void clear() { Values().clear(); }
		void reserve(size_t count);
		Elements& operator=(std::vector<Value*> values);

	private:
		friend class Array;
		explicit Elements(Array* owner)
			: m_owner(owner) {}
		Array* const m_owner;
	};

	Array(gc::Space* space, const std::vector<Value*>& elements);
	Array(gc::Space* space, std::vector<Value*>&& elements);
	// An array of these integers, or floats, unboxed.
	static Array* OfIntegers(gc::Space* space, const std::vector<int64_t>& integers);
	static Array* OfFloats(gc::Space* space, const std::vector<float>& floats);
	// The same of values that are all integers, or all floats.
	static Array* OfIntegers(gc::Space* space, const Val* values, size_t count);
	static Array* OfFloats(gc::Space* space, const Val* values, size_t count);
	// An empty array, unboxed until something else than an integer comes.
	explicit Array(gc::Space* space);

	size_t Size() const { return m_items.size(); }
	bool HoldsIntegers() const { return m_kind == K_INTEGERS; }
	bool HoldsFloats() const { return m_kind == K_FLOATS; }
	// The element at an index below Size: its number in place, or its object.
	Val At(size_t index) const { return ItemOf(m_items[index], m_kind); }
	// Writes and appends keep numbers unboxed while only numbers of the
	// array's kind came; any other value held in place gets an object of
	// its own.
	void Put(size_t index, const Val& value);
	// Whether Put and Push keep the value without an object (a value of
	// any other kind the caller gives as an object).
	bool KeepsInPlace(const Val& value) const {
		switch (m_kind) {
			case K_INTEGERS:
				return value.IsInt() || (m_items.empty() && value.Type() == Value::T_FLOAT);
			case K_FLOATS:
				return value.Type() == Value::T_FLOAT || (m_items.empty() && value.IsInt());
			default:
				return false;
		}
	}
	// For an array that holds integers, or floats, only.
	void PutInteger(size_t index, int64_t value) { m_items[index] = FromInteger(value); }
	void PutFloat(size_t index, float value) { m_items[index] = FromFloat(value); }
	void Push(const Val& value);
	// Removes and returns the last element, or the one at an index below Size.
	Val PopBack();
	Val EraseAt(size_t index);
	// A new array of the elements from, up to but not including, end.
	Array* Slice(size_t from, size_t end) const;
	// A new array of this one's elements followed by the other's.
	Array* Join(const Array& other) const;
	// Gives every number an object of its own, from now on.
	void Box();

	// The element, or a new Undefined when the index is not below the count.
	Value* GetSubValue(size_t index) const;
	// A new array sharing the elements from `from` to `to`, both included; an
	// absent bound means that end. Bounds past the end are clipped.
	Array* GetSubArray(const std::optional<size_t>& from, const std::optional<size_t>& to) const;

	// Writes never grow the array nor touch anything past its end: an index
	// that is not below the count, or a source that does not fit from `from`
	// on, is refused with an "OSKInvalidDereference" ValueError and changes
	// nothing.
	void SetSubValue(size_t index, Value* value);
	// The reason such a write of one element is refused with.
	static std::string IndexOutside(uint64_t index, size_t size);
	// Copies the source's elements over this array from `from` (the first
	// element when absent) on; `to` does not limit the copy, the caller has
	// checked the range against this array.
	void SetSubArray(const std::optional<size_t>& from, const std::optional<size_t>& to, const Array* source);
	void Append(Value* value);

	// New references in the array's space; the index is not checked here.
	ArrayRef* GetRef(size_t index);
	ArrayRangeRef* GetRangeRef(const std::optional<size_t>& from, const std::optional<size_t>& to);

	void GetReachableObjects(gc::Reachable& reachable) override;
	size_t GetChargedBytes() const override { return m_charged; }
	// Tells the space what the elements take now (the array's own changes
	// do so themselves).
	void Recharge() { ChargeTo(m_charged, m_items.capacity() * sizeof(Value*)); }

	Elements elements{ this };

private:
	enum kind_t : uint8_t { K_INTEGERS, K_FLOATS, K_VALUES };
	// A number travels in the word of an element.
	static int64_t ToInteger(Value* word) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(word)); }
	static Value* FromInteger(int64_t integer) {
		return reinterpret_cast<Value*>(static_cast<uintptr_t>(integer));
	}
	static float ToFloat(Value* word) {
		const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(word));
		float value;
		std::memcpy(&value, &bits, sizeof(value));
		return value;
	}
	static Value* FromFloat(float value) {
		uint32_t bits;
		std::memcpy(&bits, &value, sizeof(bits));
		return reinterpret_cast<Value*>(static_cast<uintptr_t>(bits));
	}
	static Val ItemOf(Value* word, uint8_t kind) {
		switch (kind) {
			case K_INTEGERS:
				return Val::Int(ToInteger(word));
			case K_FLOATS:
				return Val::Float(ToFloat(word));
			default:
				return Val(word);
		}
	}
	// The kind a still empty array takes for its first element, if any.
	void Adopt(const Val& value) {
		if (m_items.empty() && m_kind != K_VALUES) {
			if (value.IsInt()) {
				m_kind = K_INTEGERS;
			}
			else if (value.Type() == Value::T_FLOAT) {
				m_kind = K_FLOATS;
			}
		}
	}
	// Box, where native code asks for objects.
	void BoxForNatives();
	void Grown() {
		if (m_items.size() > m_charged / sizeof(Value*)) {
			Recharge();
		}
	}

	std::vector<Value*> m_items;
	size_t m_charged = 0;
	uint8_t m_kind;
};

}  // namespace value
}  // namespace osk
