// Lets Cancel end a call that blocks: a call about to wait registers how to
// wake it, and an interrupt from any thread wakes every registered wait.
#pragma once

#include <functional>
#include <map>
#include <mutex>

namespace veltrane {

class Interruptor {
public:
    // Wakes the registered waits, and every wait registered from now on.
    void interrupt();
    bool interrupted() const;
    // Raises the cancelled VeltraneError once interrupted.
    void check() const;

    // The interruptor of the job running on this thread, or none.
    static Interruptor* current();

    // Makes `interruptor` this thread's current one while it lives.
    class Scope {
    public:
        explicit Scope(Interruptor* interruptor);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Interruptor* previous_;
    };

    // Registers `wake` with the current interruptor for the time a call
    // waits; runs it at once when the interrupt came first. `wake` is called
    // from the interrupting thread, never after this guard has gone.
    class Wake {
    public:
        explicit Wake(std::function<void()> wake);
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;

    private:
        Interruptor* interruptor_;
        int key_ = 0;
    };

private:
    // Held while a wake runs, so that a guard ending waits for it.
    mutable std::mutex mutex_;
    bool interrupted_ = false;
    int next_key_ = 0;
    std::map<int, std::function<void()>> wakes_;
};

// Raises the cancelled VeltraneError when this thread's job was interrupted.
void check_interrupted();

}  // namespace veltrane
