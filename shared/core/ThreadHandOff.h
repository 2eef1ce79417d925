#pragma once
// Marks for the race detector at the places where work is handed to another thread through Qt's
// event queues (the host's calls, the posts to the windows' thread). Qt's queues order the two
// sides, but Qt is not built with ThreadSanitizer, so it cannot see that order and would report
// every hand-over as a race, hiding the real ones. `handedOff(token)` on the sending side before
// the post and `takenOver(token)` on the receiving side before the work tell it. Outside a
// ThreadSanitizer build they are nothing.
#include <atomic>
#include <functional>
#if defined(__SANITIZE_THREAD__)
#define NOX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NOX_THREAD_SANITIZER 1
#endif
#endif

#if defined(NOX_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace nox {

// What this thread did so far happens before whatever follows takenOver(token) on another thread.
inline void handedOff([[maybe_unused]] const void *token)
{
#if defined(NOX_THREAD_SANITIZER)
    __tsan_release(const_cast<void *>(token));
#endif
}

inline void takenOver([[maybe_unused]] const void *token)
{
#if defined(NOX_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void *>(token));
#endif
}

// A call to be posted to another thread. Everything it needs is made before the hand-over; the
// copies Qt makes of it while posting hold only atomics, so nothing in them is read unordered.
// Running it takes the hand-over first, and hands back what the call did (for a caller that
// waits: takenOver(call.token()) after the wait).
class HandedCall {
public:
    explicit HandedCall(std::function<void()> fn) : m_state(new State{std::move(fn), {1}})
    {
        handedOff(state());
    }
    HandedCall(const HandedCall &other)
    {
        other.state()->refs.fetch_add(1, std::memory_order_relaxed);
        m_state.store(other.state(), std::memory_order_release);
        // Qt makes its copy while posting, and the other thread runs or frees that copy: the
        // copy's own construction is handed over too.
        handedOff(this);
    }
    HandedCall &operator=(const HandedCall &) = delete;
    ~HandedCall()
    {
        // Qt may free its copy on the waiting side before the waiter returns to us.
        takenOver(this);
        takenOver(state());
        if (state()->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete state();
    }

    void operator()() const
    {
        takenOver(this);
        State *s = state();
        takenOver(s);
        if (s->fn)
            s->fn();
        handedOff(s);
    }
    const void *token() const { return state(); }

private:
    struct State {
        std::function<void()> fn;
        std::atomic<int> refs;
    };
    State *state() const { return m_state.load(std::memory_order_acquire); }
    std::atomic<State *> m_state;
};

} // namespace nox
