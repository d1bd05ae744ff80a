#pragma once

// Intrusive reference counting for the shared data objects of the imaging
// library (channels, planes, paths, profiles, processing objects):
//  - RefCounted<MultiThreadedLocks>: the base with an atomic count that starts
//    at 0; the first SharedPtr that takes an object raises it to 1, and the
//    holder that takes it from 1 to 0 deletes the object. Copying an object
//    never copies its count.
//  - SharedPtr<T, ClonePolicy>: the holder; Detach() clones a shared object
//    before a change (copy-on-write). The owner of the pointer locks around
//    Detach(); the pointer itself is not locked.
//  - Tagged: a process-wide serial number given to every new object.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Pelor {

// Counting policy: atomic increments and decrements. It is the only policy.
struct MultiThreadedLocks {};

template <class LockPolicy = MultiThreadedLocks>
class RefCounted;

template <>
class RefCounted<MultiThreadedLocks> {
public:
    virtual ~RefCounted() = default;

    // The number of SharedPtr holders; 2 or more means shared.
    int refCount() const noexcept { return count_.load(std::memory_order_acquire); }

    void addRef() const noexcept { count_.fetch_add(1, std::memory_order_relaxed); }

    // Drops one reference and deletes the object when it was the last one.
    void release() const noexcept
    {
        if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

protected:
    RefCounted() noexcept = default;
    RefCounted(const RefCounted&) noexcept {}
    RefCounted& operator=(const RefCounted&) noexcept { return *this; }

private:
    mutable std::atomic<int32_t> count_{0};
};

// Clone policy: a shared object is cloned with its copy constructor.
struct CloneViaCopyConstructor {
    template <class T>
    static T* clone(const T& object)
    {
        return new T(object);
    }
};

// Clone policy for a polymorphic family: the object's own virtual Clone(),
// which makes an object of its dynamic class (a holder of a base class keeps
// the derived object's kind).
struct CloneViaClone {
    template <class T>
    static T* clone(const T& object)
    {
        return static_cast<T*>(object.Clone());
    }
};

template <class T, class ClonePolicy = CloneViaCopyConstructor>
class SharedPtr {
public:
    using element_type = T;

    constexpr SharedPtr() noexcept = default;
    constexpr SharedPtr(std::nullptr_t) noexcept {}
    // Takes the object (count + 1). A fresh object starts at 0, so the first
    // holder owns it alone.
    SharedPtr(T* object) noexcept : p_(object) { acquire(); }
    SharedPtr(const SharedPtr& other) noexcept : p_(other.p_) { acquire(); }
    SharedPtr(SharedPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U, class P>
    SharedPtr(const SharedPtr<U, P>& other) noexcept : p_(other.get())
    {
        acquire();
    }
    ~SharedPtr() { drop(); }

    SharedPtr& operator=(const SharedPtr& other) noexcept
    {
        SharedPtr(other).swap(*this);
        return *this;
    }
    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        SharedPtr(std::move(other)).swap(*this);
        return *this;
    }
    SharedPtr& operator=(T* object) noexcept
    {
        SharedPtr(object).swap(*this);
        return *this;
    }

    void reset() noexcept { SharedPtr().swap(*this); }
    void reset(T* object) noexcept { SharedPtr(object).swap(*this); }
    void swap(SharedPtr& other) noexcept { std::swap(p_, other.p_); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    int useCount() const noexcept { return p_ ? p_->refCount() : 0; }

    // Copy-on-write before a change: an object held by two or more holders is
    // replaced by a clone that this pointer alone holds. Returns the object.
    T* Detach()
    {
        if (p_ && p_->refCount() >= 2) {
            SharedPtr clone(ClonePolicy::clone(*p_));
            swap(clone);
        }
        return p_;
    }

    friend bool operator==(const SharedPtr& a, const SharedPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const SharedPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    void acquire() const noexcept
    {
        if (p_)
            p_->addRef();
    }
    void drop() noexcept
    {
        if (p_)
            p_->release();
    }

    T* p_ = nullptr;
};

// Holders of related classes (a base and a derived class) compare by the
// object they hold.
template <class T, class P, class U, class Q>
bool operator==(const SharedPtr<T, P>& a, const SharedPtr<U, Q>& b) noexcept
{
    return a.get() == b.get();
}

// A process-wide serial number: every constructor of a tagged object takes the
// next value of one atomic counter (the first object gets 1). A copy gets a new
// tag; assignment keeps the tag of the assigned-to object.
class Tagged {
public:
    int tag() const noexcept { return tag_; }

protected:
    Tagged() noexcept : tag_(nextTag()) {}
    Tagged(const Tagged&) noexcept : tag_(nextTag()) {}
    Tagged(Tagged&&) noexcept : tag_(nextTag()) {}
    Tagged& operator=(const Tagged&) noexcept { return *this; }
    Tagged& operator=(Tagged&&) noexcept { return *this; }
    ~Tagged() = default;

private:
    static int nextTag() noexcept;

    int32_t tag_;
};

} // namespace Pelor
