#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

// A value kept out of line and shared between copies until one of them changes
// it; a value equal to T's default takes no memory at all. Meant for the rarely
// set parts of records held by the hundred thousand. T needs `isDefault()`.
template <typename T>
class QtSharedValue
{
public:
    QtSharedValue() = default;
    QtSharedValue(const T& value) { *this = value; }

    QtSharedValue& operator=(const T& value)
    {
        if (value.isDefault())
            d.reset();
        else if (ownsBox())
            d->value = value;
        else
            d = new Box(value);
        return *this;
    }

    const T& get() const { return d ? d->value : defaultValue(); }
    operator const T&() const { return get(); }
    const T* operator->() const { return &get(); }

    // The same box, or both default: equal without looking at the values.
    bool isSharedWith(const QtSharedValue& other) const { return d == other.d; }

    friend bool operator==(const QtSharedValue& a, const QtSharedValue& b)
    {
        return a.d == b.d || a.get() == b.get();
    }

    // The value to change in place; copies made before keep theirs.
    T& edit()
    {
        if (!d)
            d = new Box(T());
        else if (!ownsBox())
            d = new Box(d->value);
        return d->value;
    }

private:
    // Read with acquire: a copy dropped in another thread has finished reading
    // the box before this one changes it in place.
    bool ownsBox() const { return d && d->ref.loadAcquire() == 1; }

    struct Box : QSharedData
    {
        explicit Box(const T& v) : value(v) {}
        T value;
    };

    static const T& defaultValue()
    {
        static const T value;
        return value;
    }

    QExplicitlySharedDataPointer<Box> d;
};
