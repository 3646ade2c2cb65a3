#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Declares the naming pair of an engine class: its short name, and its class
// path, which is the parent's path followed by the short name and "::".
#define TORVIN_CLASS(_parent, _name)                                                        \
public:                                                                                     \
	std::string GetNamespace() const override { return _parent::GetNamespace() + _name "::"; } \
	std::string GetClassName() const override { return _name; }                             \
                                                                                            \
private:

namespace common {

// Root of every engine class: a process-unique id, an optional name and the
// one logging operation, so every log line has the same shape.
class Class {
public:
	Class();
	Class(const Class& other);
	Class& operator=(const Class& other);
	virtual ~Class() = default;

	virtual std::string GetNamespace() const;
	virtual std::string GetClassName() const = 0;

	std::string GetFullName() const;
	const std::string& GetLocalName() const;
	uint64_t GetObjectId() const { return m_object_id; }

	void Log(const std::string& text) const;

protected:
	void SetLocalName(const std::string& name);

private:
	uint64_t m_object_id;
	// Few classes are named, and script values (made by the million) never
	// are: the name costs them one pointer.
	std::unique_ptr<std::string> m_name;
};

}  // namespace common
