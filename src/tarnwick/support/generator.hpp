#pragma once
// A lazy, single-pass sequence written as a coroutine that `co_yield`s its
// values:
//
//   Generator<int> count_to(int n) { for (int i = 1; i <= n; ++i) co_yield i; }
//   for (int i : count_to(3)) ...
//
// - Nothing of the body runs before the first pull (begin()); each further
//   pull (++) runs it up to its next co_yield or its end.
// - An exception thrown by the body surfaces at the pull that meets it; the
//   sequence has then ended (the iterator equals end()).
// - Each Generator owns its coroutine frame, so the body's locals and by-value
//   parameters are the sequence's own state; destroying the Generator destroys
//   them. Parameters taken by reference must outlive the sequence.
// - A pulled value lives in the sequence until the next pull: `*it` may be
//   moved from.
// - begin() starts the sequence once; a later call answers an iterator at the
//   current place. Iterators share that one place (an input range).
#include <concepts>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

namespace tarnwick {

template <typename T>
class Generator {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        std::optional<T> current;
        std::exception_ptr error;

        Generator get_return_object() { return Generator(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        template <typename U = T>
            requires std::constructible_from<T, U&&>
        std::suspend_always yield_value(U&& value) {
            current.emplace(std::forward<U>(value));
            return {};
        }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
        // A generator only yields: it awaits nothing.
        template <typename U>
        void await_transform(U&&) = delete;
    };

    class iterator {
    public:
        using iterator_concept = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        T& operator*() const { return *coro_.promise().current; }
        T* operator->() const { return std::addressof(**this); }
        iterator& operator++() {
            pull(coro_);
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& it, std::default_sentinel_t) noexcept {
            return !it.coro_ || it.coro_.done();
        }

    private:
        friend class Generator;
        explicit iterator(Handle coro) : coro_(coro) {}
        Handle coro_;
    };

    Generator(Generator&& other) noexcept
        : coro_(std::exchange(other.coro_, {})), started_(std::exchange(other.started_, false)) {}
    Generator& operator=(Generator&& other) noexcept {
        if (this != &other) {
            if (coro_) coro_.destroy();
            coro_ = std::exchange(other.coro_, {});
            started_ = std::exchange(other.started_, false);
        }
        return *this;
    }
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    ~Generator() {
        if (coro_) coro_.destroy();
    }

    iterator begin() {
        if (coro_ && !started_) {
            started_ = true;
            pull(coro_);
        }
        return iterator(coro_);
    }
    std::default_sentinel_t end() const noexcept { return {}; }

private:
    explicit Generator(Handle coro) : coro_(coro) {}

    // Runs the body to its next value or its end; rethrows what it threw.
    static void pull(Handle coro) {
        coro.resume();
        if (coro.promise().error) std::rethrow_exception(std::exchange(coro.promise().error, nullptr));
    }

    Handle coro_;
    bool started_ = false;
};

}  // namespace tarnwick
