#pragma once

// QtSharedValue's interface over a value kept in place: readers written
// against it (`->` to read, `edit()` to change) compile with either form.
template <typename T>
struct QtInPlaceValue : T
{
    QtInPlaceValue() = default;
    QtInPlaceValue(const T& value) : T(value) {}
    QtInPlaceValue& operator=(const T& value)
    {
        T::operator=(value);
        return *this;
    }

    const T& get() const { return *this; }
    const T* operator->() const { return this; }
    T& edit() { return *this; }
};
