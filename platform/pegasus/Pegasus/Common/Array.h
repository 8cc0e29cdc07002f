// Array.h - the ordered container of the object model.
//
// Elements are stored contiguously; operator[] checks the index and throws
// IndexOutOfBoundsException. Unlike std::vector, Array<Boolean> hands out
// real Boolean references.
#ifndef Pegasus_Array_h
#define Pegasus_Array_h

#include <Pegasus/Common/Config.h>

#include <memory>
#include <new>
#include <utility>

PEGASUS_NAMESPACE_BEGIN

// Throws IndexOutOfBoundsException; kept out of line so this header needs no
// exception classes.
[[noreturn]] void ArrayThrowIndexOutOfBoundsException();

template<class T>
class Array
{
public:
    typedef T ElementType;

    Array() noexcept : _data(nullptr), _size(0), _capacity(0) {}

    Array(const Array<T>& x) : Array() { _assign(x._data, x._size); }

    Array(Array<T>&& x) noexcept : _data(x._data), _size(x._size), _capacity(x._capacity)
    {
        x._data = nullptr;
        x._size = x._capacity = 0;
    }

    explicit Array(Uint32 size) : Array() { grow(size, T()); }

    Array(Uint32 size, const T& x) : Array() { grow(size, x); }

    Array(const T* items, Uint32 size) : Array() { _assign(items, size); }

    ~Array() { _release(); }

    Array<T>& operator=(const Array<T>& x)
    {
        if (this != &x)
        {
            Array<T> copy(x);
            swap(copy);
        }
        return *this;
    }

    Array<T>& operator=(Array<T>&& x) noexcept
    {
        if (this != &x)
        {
            _release();
            _data = x._data;
            _size = x._size;
            _capacity = x._capacity;
            x._data = nullptr;
            x._size = x._capacity = 0;
        }
        return *this;
    }

    void clear()
    {
        std::destroy(_data, _data + _size);
        _size = 0;
    }

    void reserveCapacity(Uint32 capacity)
    {
        if (capacity > _capacity)
            _rebuild(_size, nullptr, 0, capacity);
    }

    // Appends size copies of x.
    void grow(Uint32 size, const T& x)
    {
        if (size == 0)
            return;
        if (size > _capacity - _size)
        {
            Array<T> bigger;
            bigger._allocate(_grownCapacity(size));
            bigger._relocate(_data, _size);
            std::uninitialized_fill_n(bigger._data + bigger._size, size, x);
            bigger._size += size;
            swap(bigger);
            return;
        }
        std::uninitialized_fill_n(_data + _size, size, x);
        _size += size;
    }

    void swap(Array<T>& x) noexcept
    {
        std::swap(_data, x._data);
        std::swap(_size, x._size);
        std::swap(_capacity, x._capacity);
    }

    Uint32 size() const { return _size; }
    Uint32 getCapacity() const { return _capacity; }
    const T* getData() const { return _data; }

    T& operator[](Uint32 index)
    {
        if (index >= _size)
            ArrayThrowIndexOutOfBoundsException();
        return _data[index];
    }

    const T& operator[](Uint32 index) const
    {
        if (index >= _size)
            ArrayThrowIndexOutOfBoundsException();
        return _data[index];
    }

    void append(const T& x)
    {
        if (_size < _capacity)
        {
            ::new (static_cast<void*>(_data + _size)) T(x);
            ++_size;
        }
        else
            _rebuild(_size, &x, 1, _grownCapacity(1));
    }

    void append(const T* x, Uint32 size) { insert(_size, x, size); }
    void appendArray(const Array<T>& x) { insert(_size, x._data, x._size); }
    void prepend(const T& x) { insert(0, &x, 1); }
    void prepend(const T* x, Uint32 size) { insert(0, x, size); }
    void insert(Uint32 index, const T& x) { insert(index, &x, 1); }

    void insert(Uint32 index, const T* x, Uint32 size)
    {
        if (index > _size)
            ArrayThrowIndexOutOfBoundsException();
        if (size == 0)
            return;
        // Building a new buffer keeps x valid even when it points into
        // this array.
        _rebuild(index, x, size, _size + size > _capacity ? _grownCapacity(size) : _capacity);
    }

    void remove(Uint32 index) { remove(index, 1); }

    void remove(Uint32 index, Uint32 size)
    {
        if (index > _size || size > _size - index)
            ArrayThrowIndexOutOfBoundsException();
        std::move(_data + index + size, _data + _size, _data + index);
        std::destroy(_data + _size - size, _data + _size);
        _size -= size;
    }

private:
    Uint32 _grownCapacity(Uint32 extra) const
    {
        if (extra > 0xFFFFFFFFu - _size)
            throw std::bad_alloc();
        Uint64 wanted = Uint64(_size) + extra;
        Uint64 doubled = _capacity < 8 ? 8 : Uint64(_capacity) * 2;
        Uint64 capacity = wanted > doubled ? wanted : doubled;
        return capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : Uint32(capacity);
    }

    void _allocate(Uint32 capacity)
    {
        _data = static_cast<T*>(::operator new(sizeof(T) * size_t(capacity)));
        _capacity = capacity;
    }

    // Copies count elements into an empty array.
    void _assign(const T* src, Uint32 count)
    {
        if (count == 0)
            return;
        _allocate(count);
        std::uninitialized_copy(src, src + count, _data);
        _size = count;
    }

    // Appends count elements taken from src: moved when that cannot throw,
    // copied otherwise, so a failure leaves src intact.
    void _relocate(T* src, Uint32 count)
    {
        for (Uint32 i = 0; i < count; i++)
        {
            ::new (static_cast<void*>(_data + _size)) T(std::move_if_noexcept(src[i]));
            ++_size;
        }
    }

    // Replaces the storage by one of the given capacity holding the
    // elements before index, then copies of x[0..count), then the rest.
    // The copies are made first, so x may point into this array and a
    // failing copy changes nothing.
    void _rebuild(Uint32 index, const T* x, Uint32 count, Uint32 capacity)
    {
        Array<T> copies;
        copies._assign(x, count);
        Array<T> result;
        if (capacity > 0)
            result._allocate(capacity);
        result._relocate(_data, index);
        result._relocate(copies._data, count);
        result._relocate(_data + index, _size - index);
        swap(result);
    }

    void _release()
    {
        std::destroy(_data, _data + _size);
        ::operator delete(_data);
        _data = nullptr;
        _size = _capacity = 0;
    }

    T* _data;
    Uint32 _size;
    Uint32 _capacity;
};

template<class T>
Boolean operator==(const Array<T>& x, const Array<T>& y)
{
    if (x.size() != y.size())
        return false;
    for (Uint32 i = 0; i < x.size(); i++)
    {
        if (!(x[i] == y[i]))
            return false;
    }
    return true;
}

template<class T>
Boolean operator!=(const Array<T>& x, const Array<T>& y)
{
    return !(x == y);
}

PEGASUS_NAMESPACE_END

#endif
