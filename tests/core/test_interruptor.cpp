// Cancel from another thread wakes a call that waits, whether the call
// registered before the interrupt or after it, and reaches fan-out helpers.
#include "bulk.h"
#include "interruptor.h"
#include "parallel.h"
#include "veltrane_error.h"

#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace veltrane;

namespace {

// A call that blocks until its wake runs, as a socket wait does until the
// socket is shut down; raises the cancelled error once woken.
class BlockedCall {
public:
    void run() {
        // The wake locks mutex_ itself, so it is registered before this thread takes that lock. If
        // registering ran it on this same thread while the lock was held, std::mutex would be
        // locked twice.
        Interruptor::Wake wake([this] {
            std::lock_guard lock(mutex_);
            woken_ = true;
            changed_.notify_all();
        });
        {
            std::unique_lock lock(mutex_);
            // The mutex stays held from here until the wait lets go of it, so a thread that sees
            // waiting_ set knows the wake is already registered.
            waiting_ = true;
            changed_.notify_all();
            // The predicate lets a wake that ran before this point end the wait at once, and it
            // ignores spurious wakeups.
            changed_.wait(lock, [&] { return woken_; });
        }
        // Waking alone is no error; this check, made after the lock is released, turns the
        // interrupt into the exception that raises_cancelled() looks for.
        check_interrupted();
    }
    void wait_until_waiting() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Both flags are guarded by mutex_ and go only from false to true, so one object serves a
    // single blocking run.
    bool waiting_ = false, woken_ = false;
};

// A normal return or another VeltraneError gives false; exceptions of other types pass through.
bool raises_cancelled(const std::function<void()>& call) {
    try {
        call();
    } catch (const VeltraneError& error) {
        return error.interrupted() && error.message() == QLatin1String("Stopped because you cancelled.");
    }
    return false;
}

}  // namespace

class TestInterruptor : public QObject {
    Q_OBJECT
private slots:
    void interrupt_wakes_a_waiting_call_from_another_thread();
    void a_wait_registered_after_the_interrupt_wakes_at_once();
    void fan_out_helpers_are_interrupted_too();
    void an_interrupted_device_counts_as_not_reached();
    void without_an_interruptor_nothing_is_registered();
};

void TestInterruptor::interrupt_wakes_a_waiting_call_from_another_thread() {
    Interruptor interruptor;
    BlockedCall call;
    bool cancelled = false;
    std::thread job([&] {
        Interruptor::Scope scope(&interruptor);
        cancelled = raises_cancelled([&] { call.run(); });
    });
    // Without this wait the interrupt could come before the call registers, which is the case of
    // the next test.
    call.wait_until_waiting();
    interruptor.interrupt();
    // The join orders the job's write to the plain bool before the read below.
    job.join();
    QVERIFY(cancelled);
    QVERIFY(interruptor.interrupted());
    QCOMPARE(Interruptor::current(), nullptr);
}

void TestInterruptor::a_wait_registered_after_the_interrupt_wakes_at_once() {
    Interruptor interruptor;
    interruptor.interrupt();
    Interruptor::Scope scope(&interruptor);
    BlockedCall call;
    QVERIFY(raises_cancelled([&] { call.run(); }));
}

void TestInterruptor::fan_out_helpers_are_interrupted_too() {
    Interruptor interruptor;
    Interruptor::Scope scope(&interruptor);
    const QList<int> items{1, 2, 3, 4};
    // The vector gets its full size at once because a BlockedCall holds a mutex and cannot be
    // moved by a growing vector.
    std::vector<BlockedCall> calls(items.size());
    std::thread canceller([&] {
        // The interrupt is sent only once all four calls block together, hence the 4 passed to
        // parallel_map; calls run one after another would leave both sides waiting.
        for (BlockedCall& call : calls) call.wait_until_waiting();
        interruptor.interrupt();
    });
    const QList<bool> cancelled = parallel_map(
        items, int(items.size()), [&](int item) { return raises_cancelled([&] { calls[std::size_t(item - 1)].run(); }); });
    canceller.join();
    QCOMPARE(cancelled, QList<bool>(items.size(), true));
}

void TestInterruptor::an_interrupted_device_counts_as_not_reached() {
    const auto action = [](const QString& name) {
        if (name == QLatin1String("B")) throw VeltraneError::cancelled();
    };
    const QList<DeviceResult> one_by_one = for_each_device({"A", "B", "C"}, action);
    // A counts as done, B's cancellation ends the job and C is not acted on, or the count would be
    // 2.
    QCOMPARE(bulk_summary("Stopped", one_by_one, 3), QString("Stopped 1 of 3. Stopped as asked after 1 device(s)."));
    QVERIFY(failure_lines(one_by_one).isEmpty());
    const QList<DeviceResult> at_once = for_each_device_at_once({"A", "B"}, action, {}, 2);
    QCOMPARE(bulk_summary("Stopped", at_once, 2), QString("Stopped 1 of 2. Stopped as asked after 1 device(s)."));
    QVERIFY(failure_lines(at_once).isEmpty());
}

void TestInterruptor::without_an_interruptor_nothing_is_registered() {
    bool woken = false;
    {
        Interruptor::Wake wake([&] { woken = true; });
    }
    check_interrupted();
    QVERIFY(!woken);
}

QTEST_GUILESS_MAIN(TestInterruptor)
#include "test_interruptor.moc"
