#pragma once
// Ownership of an object whose type the core only declares (the windows and
// popups of the layers above it). The delete is taken from where the object
// was made, which knows the type, so the core frees it without knowing it:
// give it std::make_unique's result, never a bare pointer through reset().

#include <cassert>
#include <memory>

template <class T> class UpperDelete {
  public:
    UpperDelete() = default;
    UpperDelete(std::default_delete<T>) noexcept : m_free([](T* object) { delete object; }) {}
    void operator()(T* object) const noexcept {
        assert(m_free && "an object given without its delete");
        if (m_free) m_free(object);
    }

  private:
    void (*m_free)(T*) = nullptr;
};

template <class T> using UpperPtr = std::unique_ptr<T, UpperDelete<T>>;
