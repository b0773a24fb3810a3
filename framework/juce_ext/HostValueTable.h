#pragma once

#include <atomic>
#include <memory>

namespace Ferrox
{
class Program;
}

namespace Ferrox::juce_ext
{

/** The values of the host parameters as every thread sets them, one slot per
    host parameter. The message thread sets a value as the current one; any
    other thread records it, and the message thread later folds the recorded
    values into the current program, so no other thread touches a program.
    Lock-free; resized only while no audio runs. */
class HostValueTable
{
public:
    /** count slots: a slot that existed keeps its value, a new slot i takes
        newValueOf (i); nothing is pending. */
    template <typename NewValue> void resize (int count, NewValue newValueOf)
    {
        auto newValues = std::make_unique<std::atomic<float>[]> (static_cast<std::size_t> (count));
        auto newPending = std::make_unique<std::atomic<bool>[]> (static_cast<std::size_t> (count));
        for (int i = 0; i < count; ++i)
        {
            newValues[i].store (i < numValues ? values[i].load() : newValueOf (i));
            newPending[i].store (false);
        }
        values = std::move (newValues);
        pending = std::move (newPending);
        numValues = count;
    }

    int size() const noexcept { return numValues; }

    /** Any thread: the slot's value; 0 for an index that is not a slot. */
    float get (int index) const noexcept;

    /** Message thread: the value is current; nothing is pending for the slot. */
    void set (int index, float value) noexcept;

    /** Any other thread: the value waits for the message thread's fold. */
    void record (int index, float value) noexcept;

    /** Message thread: every recorded value goes into the program (when it
        has the parameter; null takes none) and stops being pending. */
    void foldInto (Program* program);

private:
    std::unique_ptr<std::atomic<float>[]> values;
    std::unique_ptr<std::atomic<bool>[]> pending;
    int numValues = 0;
    std::atomic<bool> anyPending { false };
};

} // namespace Ferrox::juce_ext
